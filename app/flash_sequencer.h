#pragma once
// The step machine that drives everything after the window is shown. Each tick of the window's
// 200 ms timer runs the handler of the current step; a handler switches the timer off while it
// works, sets the next step and switches the timer on again, so no two steps ever overlap.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/flash_stage.h"
#include "app/run_outcome.h"
#include "app/run_report.h"
#include "app/step_answer.h"
#include "modem/modem_commands.h"
#include "payload/payload_layout.h"
#include "ui/upload_pace.h"

class TForm1;

class FlashSequencer {
 public:
  explicit FlashSequencer(TForm1& form);

  // The heartbeat: runs the current step's handler; a step without one does nothing.
  void Timer1Timer();

  // Events of the file-transfer component.
  void ApdProtocol1ProtocolStatus(std::size_t blockLength);
  void ApdProtocol1ProtocolFinish(int errorCode);
  void ApdProtocol1ProtocolError(int errorCode);
  // A data trigger of the serial port matched (after the debug echo has had it).
  void ApdComPort1TriggerData(std::uint16_t handle);

  const RunOutcome& Outcome() const { return Result; }
  // What the run did to the modem, as its report words it: the selected port (or the ticked one)
  // and the device the front end names for it.
  // languageIndex: the verdict's language; English for the JSON answer and the trace.
  RunReport Report(RunEnding ending, const std::string& stopCause = {}, std::array<bool, 4> namedPorts = {},
                   int languageIndex = 1) const;
  RunState State() const { return Current; }
  // Runs once the run has ended: step 99 after a flash run or after a search that found nothing.
  std::function<void()> OnRunEnded;
  // Runs when a tick runs a step other than the one the tick before ran.
  std::function<void(FlashStep)> OnStepEntered;
  // Runs with each answer that decided where a step went.
  std::function<void(const StepAnswer&)> OnAnswer;
  // Runs after each port's probe, with what it found (a port that could not be opened says why).
  std::function<void(const ProbeOutcome&)> OnPortProbed;
  // "&Start Over" was clicked: a new search begins with the next tick.
  void StartOver();
  // The user or a signal stops the run where it stands (the program ends right after): the stop is
  // written into the record, the port is closed and the run's temporary files go, and the step
  // that was running ends at its next pause or wait without another word to the modem.
  void StopFlash();
  // Runs whenever State() changes.
  std::function<void(RunState)> OnRunStateChanged;

 private:
  // Detection phase.
  void StartUp();            // 0
  // Until the firmware file carries a payload, the front end may offer another; false when there
  // is none to go on with and the window is left idle.
  bool FirmwareAtHand();
  void Probe(int port);      // 1..4
  void Evaluate();           // 5
  void WaitForUser();        // 20
  // Flashing phase.
  void StartFlashRun();
  void DryRunChecks(bool flashBoot);
     // 21
  // The stage steps, each run for the boot code (22..40) and the main code (52..70).
  void CutOutArchive(const FlashStage& stage);   // 22, 52
  void ExpandArchive(const FlashStage& stage);   // 24, 54
  void EnterStageFlashMode(const FlashStage& stage);  // 25, 55
  void StartUpload(const FlashStage& stage);     // 30, 60
  void ReadVerdict(const FlashStage& stage);     // 40, 70
  void BetweenStages();      // 50
  void Finish();             // 90
  void Failure();            // 95
  void EndOfRun();           // 99

  void RunStep();
  // Runs an event of the run; a run-time error in it shows its box and then ends the run.
  template <typename Work>
  void Guarded(Work&& work);
  void EndRunAfterError();
  // The verdict a window shows beneath a failure's box; "" when the front end shows none.
  std::string VerdictBeneath(RunEnding ending) const;
  void ReleaseRun();
  bool EnterFlashModeKeepingErrors();
  void DisableRunControls();
  void SelectPortFromCheckBoxes();
  void EnableFlashableCheckBoxes();
  void ShowUploadProgress();
  // The gauge's words inside the bar: the stage, the percentage and the time left.
  void ShowGaugeCaption();
  void DeleteHexFile();
  void LogVerdict(StageRecord& record);
  void RemoveUploadTriggers();
  // The record of the stage whose upload runs or ran last.
  StageRecord& UploadRecord();
  // Notes a line that failed under the flash run, once.
  void NoteLine();
  void SetState(RunState state);
  void TimerOn();
  void TimerOff();
  void Tell(std::string question, std::string answer, std::string detail = {});
  // Tells the answer of a yes-or-no question in its own words and hands it back.
  bool Told(std::string question, bool yes, const char* yesText, const char* noText);

  TForm1& Form;
  RunOutcome Result;
  RunState Current = RunState::Searching;
  // The port's line failures when the flash run began: any more are the run's.
  std::uint64_t FailuresBefore = 0;
  // The step the last tick ran; none before the first.
  std::optional<FlashStep> Running;
  // The boot loader's "No RX data timeout", watched for while an upload runs; 0 when not.
  std::uint16_t GaveUpTrigger = 0;
  bool GaveUpHeard = false;
  // The loader's success report and its prompt, watched for while the upload's file goes out.
  std::uint16_t ProgrammedTrigger = 0;
  std::uint16_t PromptTrigger = 0;
  UploadPace Pace;  // of the upload under way
};
