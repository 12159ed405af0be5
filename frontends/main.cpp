// pelmora-flash: the window when there is a display, the headless front end otherwise.
#include <clocale>
#include <iostream>
#include <string>
#include <vector>

#include "frontends/command_line.h"
#include "frontends/linux_headless_run.h"
#include "frontends/port_mapping.h"
#include "frontends/program_start.h"
#include "frontends/window_loader.h"
#include "messages/locale_text.h"
#include "messages/own_text.h"
#include "messages/text_encoding.h"
#include "platform/display_check.h"
#include "platform/posix/linux/system_tree.h"
#include "platform/process_signals.h"
#include "platform/runtime_dir.h"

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
  if (const auto status = ReadCommandLine(args, options)) return *status;
  const RealSystemTree systemTree(SystemTreeRoot());
  const ComMapping mapping = MapComPorts(systemTree, options.PortPaths, options.Port);
  if (options.ListPorts) {
    std::cout << LocaleText::Current().FromUtf8(PortListText(systemTree, mapping));
    return 0;
  }
  EnsurePrivateRuntimeDir();
  IgnoreFileSizeSignal();
  try {
    if (!options.Headless) {
      std::string why;
      if (DisplayReachable(why)) {
        if (const auto status = RunWindowModule(argv[0], options, mapping, why)) return *status;
        const std::string text = Fill(Cp1252ToUtf8(Tr("the window cannot be opened ({1}); running without a window.")), {why});
        std::cerr << "pelmora-flash: " << LocaleText::Current().FromUtf8(text) << "\n";
      } else if (!why.empty()) {
        const std::string text = Fill(Cp1252ToUtf8(Tr("{1}; running without a window.")), {why});
        std::cerr << "pelmora-flash: " << LocaleText::Current().FromUtf8(text) << "\n";
      }
    }
    return RunHeadless(options, mapping);
  } catch (const std::exception& e) {
    return SetUpFailed(e, options.Json);
  }
}
