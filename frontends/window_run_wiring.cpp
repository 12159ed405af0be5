/*
 * Joins the application to a window front end and, when there is one, a trace. The constructor
 * attaches the form and sets the hooks, so Run only has to show the window and turn the loop.
 */
#include "frontends/window_run_wiring.h"

#include <utility>

#include "app/run_report.h"

WindowRunWiring::WindowRunWiring(EventLoop& loop, SerialDeviceFactory& devices, WindowFrontEnd& front,
                                 const ProgramOptions& options, const std::array<std::string, 4>& portPaths,
                                 std::string otherPorts)
    : Loop(loop), Front(front) {
  Trace = MakeRunTrace(loop, devices, options, [this](const std::string& why) { TraceFailure = why; });
  // With a trace, the application gets its ports through the trace's devices, so Trace has to be
  // made first.
  Application = std::make_unique<FlashApplication>(loop, Trace ? Trace->Devices() : devices, front,
                                                   FirmwareSource(options), options.AppArgs);
  FlashApplication& app = *Application;
  app.Context().FirmwareGiven = !options.FirmwareFile.empty();
  // A vendor's copy is run by its own name; the verdict's advice repeats that name.
  app.Context().ProgramName = ProgramFileName();
  front.Attach(app.Form());
  Guard = std::make_unique<SleepGuard>(app);
  // In the window the program's own diagnostics go to the trace alone.
  Guard->OnNoInhibitor = [this](const std::string& why) {
    if (Trace) Trace->Note(why);
  };
  front.ShowPortPaths(portPaths);
  app.OnPortProbed = [this](const ProbeOutcome& outcome) { Front.PortProbed(outcome); };
  app.OnRunEnded = [this, otherPorts = std::move(otherPorts)] {
    FlashApplication& ended = *Application;
    if (ended.Outcome().NoModemFound) Front.SearchFoundNothing(ended.Outcome().PortFailures, otherPorts);
    // Ended before the check below, so a failure reported while ending still gets its box.
    if (Trace) Trace->End(ExitStatusOf(ended.Outcome()), ReportRun(ended.Outcome(), {}).Verdict);
    if (!TraceFailure.empty()) {
      // Posted, so the box opens after this handler returns; the text is copied because the member
      // is cleared at once.
      Loop.Post([this, text = TraceFailure] { Front.ShowMessageBox(text, MessageIcon::Error); });
      TraceFailure.clear();
    }
  };
  if (Trace) Trace->Attach(app);
}

int WindowRunWiring::Run() {
  Front.ShowMainWindow();
  Application->Show();
  Loop.Run();
  // Zero even when flashing failed.
  return 0;
}
