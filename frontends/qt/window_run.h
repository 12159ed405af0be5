#pragma once
// The run with a window: the Qt front end on Qt's loop, the tty devices of the COM mapping, and
// the stop signals as "E&xit" without the question.
#include "frontends/command_line.h"
#include "frontends/port_mapping.h"

// Runs the window until it closes; returns the exit status. Qt sees programName alone: every
// argument is ours (and the first may be the debug switch).
int RunWindow(char* programName, const ProgramOptions& options, const ComMapping& mapping);
