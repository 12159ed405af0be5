#pragma once
// The running program: the state record, the main window's model with its components, and the
// sequencer wired to the window's timer and the components' events.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "state/flash_context.h"
#include "app/run_outcome.h"
#include "app/run_report.h"
#include "app/step_answer.h"
#include "platform/loop/event_loop.h"
#include "platform/serial/serial_device.h"
#include "ui/flash1.h"
#include "ui/front_end.h"

class FlashSequencer;

class FlashApplication {
 public:
  // programFile: the program file carrying the payload (normally /proc/self/exe);
  // args: the command-line arguments after the program name.
  FlashApplication(EventLoop& loop, SerialDeviceFactory& devices, FrontEnd& frontEnd,
                   std::string programFile, std::vector<std::string> args);
  ~FlashApplication();

  FlashContext& Context() { return Ctx; }
  TForm1& Form() { return *Window; }
  const RunOutcome& Outcome() const;
  // The run's report: what became of the modem on the selected port, in the report's words.
  // languageIndex: the verdict's language; English for the JSON answer and the trace.
  RunReport Report(RunEnding ending, const std::string& stopCause = {}, std::array<bool, 4> namedPorts = {},
                   int languageIndex = 1) const;

  // The window is shown: its show event runs, and the heartbeat (already enabled) drives the rest.
  void Show();

  // The sequencer rests at step 20 with "&FLASH!" enabled: the user has a modem to flash.
  bool AwaitingFlash() const;
  // The run has ended: step 99 after a flash run or a search that found no modem.
  bool RunOver() const;
  // Where the run stands.
  RunState State() const;
  // Lets go of what the run holds, the port and the temporary files, as every end of a run does.
  // Never raises.
  void ReleaseRun() noexcept;
  // The user or a signal stops the run where it stands: the record notes the stop and its step,
  // the run is let go, and the step that was running sends nothing more.
  void RequestStop();
  // Runs whenever State() changes.
  std::function<void(RunState)> OnRunStateChanged;
  // Runs when the run has ended, before the event that ended it returns.
  std::function<void()> OnRunEnded;
  // Each step as a tick enters it, and each answer that decided where a step went.
  std::function<void(FlashStep)> OnStepEntered;
  std::function<void(const StepAnswer&)> OnAnswer;
  // Runs after each port's probe with what it found; a port that could not be opened says why.
  std::function<void(const ProbeOutcome&)> OnPortProbed;

 private:
  FlashContext Ctx;
  std::unique_ptr<TForm1> Window;
  std::unique_ptr<FlashSequencer> Sequencer;
};
