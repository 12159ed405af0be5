#include "frontends/qt/window_run.h"

#include <QApplication>

#include "frontends/qt/qt_front_end.h"
#include "frontends/qt/sound_module_player.h"
#include "frontends/window_run_wiring.h"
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
  front.MakeMediaPlayer = MakeSoundModulePlayer;
  WindowRunWiring run(loop, devices, front, options, ComPaths(mapping), "");
  // Ended from outside: as "E&xit" would, without asking; closing the window lets go of the port
  // and the run's files and ends the loop.
  SignalPipe signalPipe(loop, [&run, &loop](int) {
    run.App().Form().Close();
    loop.Quit();
  });
  return run.Run();
}
