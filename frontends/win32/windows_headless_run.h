#pragma once
// The run without a window on Windows: the Win32 loop, the COM ports of the mapping, the console's
// Ctrl-C and close, and logoff or shutdown through a hidden window.
#include "frontends/command_line.h"
#include "frontends/win32/com_names.h"

class ConsoleControl;

// Runs the application to its end; returns the exit status. control has held the console's stop
// requests since the program started.
int RunWindowsHeadless(const ProgramOptions& options, const WindowsPorts& ports, ConsoleControl& control);
