/*
 * Builds the main window around one shared state record, puts the sequencer on top of it, and ties
 * the two together through callbacks. A timer tick runs the sequencer's current step; upload and
 * trigger events go straight to its handlers. What the sequencer reports travels outward through
 * this object's own optional callbacks, while the queries read the sequencer, the record and the
 * window directly.
 */
#include "app/flash_application.h"

#include "app/flash_sequencer.h"
#include "app/run_release.h"
#include "modem/debug_echo.h"

FlashApplication::FlashApplication(EventLoop& loop, SerialDeviceFactory& devices, FrontEnd& frontEnd,
                                   std::string programFile, std::vector<std::string> args) {
  Ctx.ProcessImagePath = std::move(programFile);
  Ctx.CommandLineArgs = std::move(args);
  // The order is fixed: the sequencer takes a reference to the window, so the window must exist
  // first.
  Window = std::make_unique<TForm1>(Ctx, loop, devices, frontEnd);
  Sequencer = std::make_unique<FlashSequencer>(*Window);
  TForm1& form = *Window;
  FlashSequencer& sequencer = *Sequencer;
  form.Timer1.OnTimer = [&sequencer] { sequencer.Timer1Timer(); };
  form.ApdProtocol1.OnProtocolStatus = [&sequencer](std::size_t n) { sequencer.ApdProtocol1ProtocolStatus(n); };
  form.ApdProtocol1.OnProtocolFinish = [&sequencer](int code) { sequencer.ApdProtocol1ProtocolFinish(code); };
  form.ApdProtocol1.OnProtocolError = [&sequencer](int code) { sequencer.ApdProtocol1ProtocolError(code); };
  WireComPortEvents(form.Session);
  // The echo sees every trigger first; the sequencer watches for a loader that gave up.
  form.ApdComPort1.OnTriggerData = [&form, &sequencer](std::uint16_t handle) {
    ApdComPort1TriggerData(form.Session, handle);
    sequencer.ApdComPort1TriggerData(handle);
  };
  // These forwarders look up the outer callback when they fire, so an owner may set it after
  // construction or leave it empty.
  sequencer.OnRunEnded = [this] {
    if (OnRunEnded) OnRunEnded();
  };
  sequencer.OnPortProbed = [this](const ProbeOutcome& outcome) {
    if (OnPortProbed) OnPortProbed(outcome);
  };
  form.OnStopFlash = [&sequencer] { sequencer.StopFlash(); };
  form.OnReleaseRun = [&form] { ::ReleaseRun(form); };
  sequencer.OnStepEntered = [this](FlashStep step) {
    if (OnStepEntered) OnStepEntered(step);
  };
  sequencer.OnAnswer = [this](const StepAnswer& answer) {
    if (OnAnswer) OnAnswer(answer);
  };
  sequencer.OnRunStateChanged = [this](RunState state) {
    if (OnRunStateChanged) OnRunStateChanged(state);
  };
  // The run state goes back before the window's own handler starts the next search.
  form.Button4.OnClick = [&form, &sequencer] {
    sequencer.StartOver();
    form.Button4Click();
  };
}

FlashApplication::~FlashApplication() {
  // The window's components go before the sequencer their events point at.
  Window.reset();
  Sequencer.reset();
}

const RunOutcome& FlashApplication::Outcome() const { return Sequencer->Outcome(); }

RunReport FlashApplication::Report(RunEnding ending, const std::string& stopCause, std::array<bool, 4> namedPorts,
                                   int languageIndex) const {
  // While no port is selected for flashing, the sequencer falls back on the ticked box.
  return Sequencer->Report(ending, stopCause, namedPorts, languageIndex);
}

void FlashApplication::Show() { Window->FormShow(); }

// Step 20 rests with the timer off; the button says whether a ticked modem is there to flash.
bool FlashApplication::AwaitingFlash() const {
  // The run state alone would not do: it can still read AwaitingFlash when StartFlashRun is the
  // next step.
  return Sequencer->State() == RunState::AwaitingFlash && Ctx.Step == FlashStep::WaitForUser &&
         !Window->Timer1.Enabled() && Window->Button2.Enabled();
}

// Ended also follows a stop or a caught error, not just step 99.
bool FlashApplication::RunOver() const { return Sequencer->State() == RunState::Ended; }

RunState FlashApplication::State() const { return Sequencer->State(); }

void FlashApplication::ReleaseRun() noexcept { ::ReleaseRun(*Window); }

// StopFlash changes the state to Ended without calling OnRunEnded, so whoever waits for a stopped
// run must watch OnRunStateChanged or RunOver().
void FlashApplication::RequestStop() { Sequencer->StopFlash(); }
