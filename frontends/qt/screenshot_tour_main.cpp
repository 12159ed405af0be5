// pelmora-screenshot-tour: a development program, never installed. It runs a packed utility's
// window through a whole flash without anyone at the keyboard and saves pictures of it, so that
// the product itself carries no such hook.
#include <QApplication>

#include <iostream>
#include <string>
#include <vector>

#include "app/flash_application.h"
#include "app/run_report.h"
#include "frontends/command_line.h"
#include "frontends/port_mapping.h"
#include "frontends/qt/qt_front_end.h"
#include "frontends/qt/screenshot_tour.h"
#include "platform/display_check.h"
#include "platform/posix/tty_devices.h"
#include "platform/program_file.h"
#include "platform/qt/qt_event_loop.h"
#include "platform/runtime_dir.h"

namespace {

int RunTour(char* programName, const ProgramOptions& options, const std::string& dir) {
  // QApplication keeps references to the count and the array for its whole life, so both are
  // locals declared before it. Passing the program name alone keeps Qt from reading this program's
  // options as its own.
  int qtArgc = 1;
  char* qtArgv[] = {programName, nullptr};
  QApplication qt(qtArgc, qtArgv);
  QApplication::setApplicationName(QStringLiteral("pelmora-flash"));
  QApplication::setDesktopFileName(QStringLiteral("pelmora-flash"));
  QtEventLoop loop;
  TtyDevices devices(loop, loop, ComPaths(MapComPorts(RealSystemTree(SystemTreeRoot()), options.PortPaths, options.Port)));
  QtFrontEnd front(loop);
  FlashApplication app(loop, devices, front, ProgramFile(), options.AppArgs);
  front.Attach(app.Form());
  // Made after Attach and before Show: its observers are then in place for the run's first log
  // lines, and as the last local it is destroyed first, while the front end and application it
  // refers to still exist.
  ScreenshotTour tour(app, front, loop, QString::fromLocal8Bit(dir.c_str()));
  front.ShowMainWindow();
  app.Show();
  loop.Run();
  return tour.Status();
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  ProgramOptions options;
  std::string dir;
  cli::Parser parser = ProgramOptionsParser(options, "pelmora-screenshot-tour");
  parser.Description =
      "Runs the window of a packed utility through a whole flash, pressing \"FLASH!\"\n"
      "itself, and saves pictures of the moments worth showing. A development\n"
      "program: it flashes without asking.\n";
  parser.Epilogue.clear();
  parser.NonEmptyValue("--screenshot-dir", "DIR", "where the pictures go (required)",
                       [&dir](const std::string& value) { dir = value; });
  if (const auto status = ReadProgramOptions(parser, args, options, std::cout, std::cerr)) return *status;
  if (dir.empty()) return parser.Refuse("--screenshot-dir DIR is required", std::cerr);
  // Comes before RunTour creates the QApplication, since Qt looks up the runtime directory itself.
  EnsurePrivateRuntimeDir();
  std::string why;
  // QApplication aborts the process when it cannot connect to a display, so the check comes first
  // and a failure becomes an ordinary exit status.
  if (!DisplayReachable(why)) {
    std::cerr << "pelmora-screenshot-tour: " << (why.empty() ? "no display" : why) << '\n';
    return ExitRunTimeError;
  }
  // By the time a handler runs, RunTour's locals have been unwound, the QApplication included.
  try {
    return RunTour(argv[0], options, dir);
  } catch (const std::exception& e) {
    std::cerr << "pelmora-screenshot-tour: " << e.what() << '\n';
    return ExitRunTimeError;
  }
}
