/*
 * Builds the loop, ports, front end and application as locals, each using those above it, then
 * connects the window's callbacks and gives control to the loop until it quits. Destruction runs
 * in reverse, so the signal pipe and the sleep guard let go while the application still exists.
 */
#include "frontends/qt/window_run.h"

#include <QApplication>

#include "app/flash_application.h"
#include "frontends/qt/qt_front_end.h"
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
  QtFrontEnd front(loop);
  FlashApplication app(loop, devices, front, FirmwareSource(options), options.AppArgs);
  app.Context().FirmwareGiven = !options.FirmwareFile.empty();
  front.Attach(app.Form());
  SleepGuard sleepGuard(app);
  // Ended from outside: as "E&xit" would, without asking; closing the window lets go of the port
  // and the run's files and ends the loop.
  SignalPipe signalPipe(loop, [&app, &loop](int) {
    app.Form().Close();
    loop.Quit();
  });
  // The mapping and both callbacks are in place before app.Show(), so the window misses no early
  // probe result.
  front.ShowPortPaths(ComPaths(mapping));
  app.OnPortProbed = [&front](const ProbeOutcome& outcome) { front.PortProbed(outcome); };
  app.OnRunEnded = [&front, &app] {
    if (app.Outcome().NoModemFound) front.SearchFoundNothing(app.Outcome().PortFailures);
  };
  front.ShowMainWindow();
  app.Show();
  loop.Run();
  return 0;
}
