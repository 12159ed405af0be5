#pragma once
// The run without a window on Linux: the poll loop, the tty devices of the COM mapping, and the
// stop signals through the signal pipe.
#include "frontends/command_line.h"
#include "frontends/port_mapping.h"

// Runs the application to its end; returns the exit status.
int RunHeadless(const ProgramOptions& options, const ComMapping& mapping);
