#include "frontends/qt/window_run.h"

#include <QApplication>
#include <memory>
#include <string>

#include "app/flash_application.h"
#include "app/run_report.h"
#include "frontends/qt/qt_front_end.h"
#include "frontends/qt/sound_module_player.h"
#include "frontends/run_trace.h"
#include "frontends/sleep_guard.h"
#include "platform/posix/signal_pipe.h"
#include "platform/posix/tty_devices.h"
#include "platform/qt/qt_event_loop.h"

int RunWindow(char* programName, const ProgramOptions& options, const ComMapping& mapping) {
  int qtArgc = 1;
  char* qtArgv[] = {programName, nullptr};
  QApplication qt(qtArgc, qtArgv);
  QApplication::setApplicationName(QStringLiteral("pelmora-flash"));
  QApplication::setDesktopFileName(QStringLiteral("pelmora-flash"));
  QtEventLoop loop;
  TtyDevices devices(loop, loop, ComPaths(mapping));
  // In the window a trace that cannot be written is one box once the run is over, never a log line.
  std::string traceFailure;
  const std::unique_ptr<RunTrace> trace =
      MakeRunTrace(loop, devices, options, [&traceFailure](const std::string& why) { traceFailure = why; });
  QtFrontEnd front(loop);
  front.MakeMediaPlayer = MakeSoundModulePlayer;
  FlashApplication app(loop, trace ? trace->Devices() : devices, front, FirmwareSource(options), options.AppArgs);
  app.Context().FirmwareGiven = !options.FirmwareFile.empty();
  front.Attach(app.Form());
  SleepGuard sleepGuard(app);
  // In the window the program's own diagnostics go to the trace alone.
  sleepGuard.OnNoInhibitor = [&trace](const std::string& why) {
    if (trace) trace->Note(why);
  };
  // Ended from outside: as "E&xit" would, without asking; closing the window lets go of the port
  // and the run's files and ends the loop.
  SignalPipe signalPipe(loop, [&app, &loop](int) {
    app.Form().Close();
    loop.Quit();
  });
  front.ShowPortPaths(ComPaths(mapping));
  app.OnPortProbed = [&front](const ProbeOutcome& outcome) { front.PortProbed(outcome); };
  app.OnRunEnded = [&front, &app, &loop, &trace, &traceFailure] {
    if (app.Outcome().NoModemFound) front.SearchFoundNothing(app.Outcome().PortFailures);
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
