#include "frontends/win32/window_run.h"

#include <memory>
#include <string>

#include "app/flash_application.h"
#include "app/run_report.h"
#include "frontends/run_trace.h"
#include "frontends/sleep_guard.h"
#include "frontends/win32/win32_front_end.h"
#include "platform/win32/com_devices.h"
#include "platform/win32/win32_event_loop.h"

int RunWin32Window(const ProgramOptions& options, const WindowsPorts& ports) {
  Win32EventLoop loop;
  const std::array<std::string, 4> names = RowNames(ports);
  ComDevices devices(loop, names);
  // In the window a trace that cannot be written is one box once the run is over, never a log line.
  std::string traceFailure;
  const std::unique_ptr<RunTrace> trace =
      MakeRunTrace(loop, devices, options, [&traceFailure](const std::string& why) { traceFailure = why; });
  Win32FrontEnd front(loop, &loop);
  FlashApplication app(loop, trace ? trace->Devices() : devices, front, FirmwareSource(options), options.AppArgs);
  app.Context().FirmwareGiven = !options.FirmwareFile.empty();
  front.Attach(app.Form());
  SleepGuard sleepGuard(app);
  // In the window the program's own diagnostics go to the trace alone.
  sleepGuard.OnNoInhibitor = [&trace](const std::string& why) {
    if (trace) trace->Note(why);
  };
  front.ShowPortPaths(names);
  app.OnPortProbed = [&front](const ProbeOutcome& outcome) { front.PortProbed(outcome); };
  app.OnRunEnded = [&front, &app, &loop, &trace, &traceFailure, &ports] {
    if (app.Outcome().NoModemFound) front.SearchFoundNothing(app.Outcome().PortFailures, OtherPortsHint(ports));
    if (trace) trace->End(ExitStatusOf(app.Outcome()), ReportRun(app.Outcome(), {}).Verdict);
    if (!traceFailure.empty()) {
      loop.Post([&front, text = traceFailure] { front.ShowMessageBox(text, MessageIcon::Error); });
      traceFailure.clear();
    }
  };
  if (trace) trace->Attach(app);
  front.ShowMainWindow();
  app.Show();
  loop.Run();
  return 0;
}
