#pragma once
// The run without a window: the headless front end on the poll loop, the tty devices of the COM
// mapping, answers read from standard input, and the stop signals as messages.
#include "frontends/command_line.h"
#include "frontends/port_mapping.h"

// Runs the application to its end; returns the exit status.
int RunHeadless(const ProgramOptions& options, const ComMapping& mapping);
