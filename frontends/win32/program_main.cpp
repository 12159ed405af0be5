// pelmora-flash.exe, the window program, and pelmora-flash-cli.exe, the same program for a
// prompt (PELMORA_CONSOLE_PROGRAM): the first opens the window unless told --headless, the second
// always runs headless, and cmd and PowerShell wait for it.
#include <clocale>
#include <iostream>
#include <string>
#include <vector>

#include "frontends/command_line.h"
#include "frontends/program_start.h"
#include "frontends/win32/com_names.h"
#include "frontends/win32/window_run.h"
#include "frontends/win32/windows_headless_run.h"
#include "messages/locale_text.h"
#include "platform/program_arguments.h"
#include "platform/runtime_dir.h"
#include "platform/win32/com_port_list.h"
#include "platform/win32/console_control.h"
#include "platform/win32/console_output.h"
#include "platform/win32/parent_console.h"

namespace {

std::vector<ComName> ListedPorts() {
  std::vector<ComName> listed;
  for (const ComPortInfo& port : ListComPorts()) listed.push_back(ComName{port.Name, port.Description, false});
  return listed;
}

}  // namespace

int main(int argc, char** argv) {
  // A Ctrl-C that comes before the run can answer it waits for the run.
  ConsoleControl control;
#ifndef PELMORA_CONSOLE_PROGRAM
  UseParentConsoleForMissingStreams();
#endif
  RouteConsoleOutputAsUnicode();
  std::setlocale(LC_ALL, "");
  const std::vector<std::string> args = ProgramArguments(argc, argv);
  ProgramOptions options;
  if (const auto status = ReadCommandLine(args, options)) return *status;
  try {
    const WindowsPorts ports = MapWindowsPorts(ListedPorts(), options.PortPaths, options.Port);
    if (options.ListPorts) {
      std::cout << LocaleText::Current().FromUtf8(WindowsPortListText(ports));
      return 0;
    }
    EnsurePrivateRuntimeDir();
#ifndef PELMORA_CONSOLE_PROGRAM
    if (!options.Headless) return RunWin32Window(options, ports);
#endif
    return RunWindowsHeadless(options, ports, control);
  } catch (const std::exception& e) {
    return SetUpFailed(e, options.Json);
  }
}
