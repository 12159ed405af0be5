#pragma once
// The run with a window on Windows: the Win32 form on the Win32 loop, the COM ports of the
// mapping, and logoff or shutdown as "E&xit" without the question.
#include "frontends/command_line.h"
#include "frontends/win32/com_names.h"

// Runs the window until it closes; returns the exit status.
int RunWin32Window(const ProgramOptions& options, const WindowsPorts& ports);
