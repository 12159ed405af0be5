// pelmora-flash: the window when there is a display, the headless front end otherwise.
#include <QApplication>
#include <QCoreApplication>
#include <QMetaObject>

#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "app/flash_application.h"
#include "frontends/command_line.h"
#include "frontends/console/console_front_end.h"
#include "frontends/console/error_text.h"
#include "frontends/console/json_run_writer.h"
#include "app/run_report.h"
#include "frontends/console/stdin_line_reader.h"
#include "frontends/display_check.h"
#include "frontends/qt/qt_front_end.h"
#include "frontends/qt/qt_text.h"
#include "frontends/runtime_dir.h"
#include "frontends/sleep_guard.h"
#include "frontends/program_file.h"
#include "messages/locale_text.h"
#include "frontends/port_mapping.h"
#include "platform/posix/signal_pipe.h"
#include "platform/posix/tty_devices.h"
#include "platform/process_signals.h"
#include "platform/qt/qt_event_loop.h"
#include "platform/terminal.h"

namespace {

// Where the payload is read from, at every start-up and "&Start Over".
std::string FirmwareSource(const ProgramOptions& options) {
  return options.FirmwareFile.empty() ? ProgramFile() : options.FirmwareFile;
}

int RunWindow(int argc, char** argv, const ProgramOptions& options, const ComMapping& mapping) {
  QApplication qt(argc, argv);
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

int RunHeadless(int argc, char** argv, const ProgramOptions& options, const ComMapping& mapping) {
  QCoreApplication qt(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("pelmora-flash"));
  QtEventLoop loop;
  TtyDevices devices(loop, loop, ComPaths(mapping));
  // The answer comes from a helper thread; Qt's queued call is the one post that is safe from there.
  StdinLineReader reader(STDIN_FILENO, [&loop](std::function<void()> message) {
    QMetaObject::invokeMethod(&loop, [&loop, message = std::move(message)] { loop.Post(message); },
                              Qt::QueuedConnection);
  });
  ConsoleOptions console;
  console.AssumeYes = options.AssumeYes;
  console.Select = options.Select;
  for (std::size_t n = 0; n < mapping.size(); ++n) {
    console.NamedPorts[n] = mapping[n].Given;
    console.PortPaths[n] = mapping[n].Path;
  }
  console.InputIsTerminal = isatty(STDIN_FILENO) != 0;
  console.ProgressIsTerminal = isatty(STDERR_FILENO) != 0;
  console.Charset = LocaleText::Current().Charset();
  console.ProgressColumns = [] { return TerminalColumns(StandardStream::Error); };
  console.DiscardTypedAhead = [] { DiscardTypedAhead(); };
  ConsoleFrontEnd front(loop, std::cout, std::cerr, console,
                        [&reader](StdinLineReader::Answer done) { reader.ReadLine(std::move(done)); });
  if (options.Json) front.WriteJson(ComPaths(mapping));
  FlashApplication app(loop, devices, front, FirmwareSource(options), options.AppArgs);
  app.Context().FirmwareGiven = !options.FirmwareFile.empty();
  front.Attach(app);
  SleepGuard sleepGuard(app);
  SignalPipe signalPipe(loop, [&front](int number) { front.Signalled(number); });
  app.Show();
  loop.Run();
  return front.Finished() ? front.Status() : ExitStatusOf(app.Outcome());
}

}  // namespace

int main(int argc, char** argv) {
  // A stop that comes before the run can answer it waits for the signal pipe instead of killing a
  // program that has said nothing yet; the threads started from here on inherit the hold.
  HoldStopSignals();
  // A reader of stdout or stderr that goes away (a pipe into "head") costs its lines, not the flash.
  IgnoreBrokenPipe();
  // What is printed goes out in the locale's character set.
  std::setlocale(LC_ALL, "");
  std::vector<std::string> args(argv + 1, argv + argc);
  ProgramOptions options;
  cli::Parser parser = ProgramOptionsParser(options);
  if (const auto status = ReadProgramOptions(parser, args, options, std::cout, std::cerr)) {
    if (options.Json && !options.UsageProblem.empty()) WriteJsonUsageOutcome(std::cout, options.UsageProblem);
    return *status;
  }
  const RealSystemTree systemTree(SystemTreeRoot());
  const ComMapping mapping = MapComPorts(systemTree, options.PortPaths, options.Port);
  if (options.ListPorts) {
    std::cout << LocaleText::Current().FromUtf8(PortListText(systemTree, mapping));
    return 0;
  }
  EnsurePrivateRuntimeDir();
  // A write past a file size limit fails with its reason instead of killing the program.
  std::signal(SIGXFSZ, SIG_IGN);
  // Qt sees only the program name: every argument is ours (and the first may be the debug switch).
  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};
  try {
    if (!options.Headless) {
      std::string why;
      if (DisplayReachable(why)) return RunWindow(qtArgc, qtArgv, options, mapping);
      if (!why.empty()) std::cerr << "pelmora-flash: " << why << "; running without a window.\n";
    }
    return RunHeadless(qtArgc, qtArgv, options, mapping);
  } catch (const std::exception& e) {
    // Only the set-up can get here; errors inside the run go to the error box.
    std::fprintf(stderr, "pelmora-flash: %s\n", LocaleText::Current().FromUtf8(ErrorTextToUtf8(e.what())).c_str());
    return ExitRunTimeError;
  }
}
