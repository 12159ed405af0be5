#include "app/flash_application.h"

#include "app/flash_sequencer.h"
#include "modem/debug_echo.h"

FlashApplication::FlashApplication(EventLoop& loop, SerialDeviceFactory& devices, FrontEnd& frontEnd,
                                   std::string programFile, std::vector<std::string> args) {
  Ctx.ProcessImagePath = std::move(programFile);
  Ctx.CommandLineArgs = std::move(args);
  Window = std::make_unique<TForm1>(Ctx, loop, devices, frontEnd);
  Sequencer = std::make_unique<FlashSequencer>(*Window);
  TForm1& form = *Window;
  FlashSequencer& sequencer = *Sequencer;
  form.Timer1.OnTimer = [&sequencer] { sequencer.Timer1Timer(); };
  form.ApdProtocol1.OnProtocolStatus = [&sequencer](std::size_t n) { sequencer.ApdProtocol1ProtocolStatus(n); };
  form.ApdProtocol1.OnProtocolFinish = [&sequencer](int code) { sequencer.ApdProtocol1ProtocolFinish(code); };
  form.ApdProtocol1.OnProtocolError = [&sequencer](int code) { sequencer.ApdProtocol1ProtocolError(code); };
  WireComPortEvents(form);
}

FlashApplication::~FlashApplication() {
  // The window's components go before the sequencer their events point at.
  Window.reset();
  Sequencer.reset();
}

const RunOutcome& FlashApplication::Outcome() const { return Sequencer->Outcome(); }

void FlashApplication::Show() { Window->FormShow(); }

// A resting sequencer has its timer off: step 20 waits for "&FLASH!", step 99 ends every run.
bool FlashApplication::AwaitingFlash() const {
  return !Window->Timer1.Enabled() && Ctx.Step == 20 && Window->Button2.Enabled();
}

bool FlashApplication::RunOver() const {
  const RunOutcome& outcome = Outcome();
  return !Window->Timer1.Enabled() && Ctx.Step == 99 && (outcome.RunEnded || outcome.NoModemFound);
}
