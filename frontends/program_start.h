#pragma once
// What pelmora-flash does before a run, alike on every system: --explain, and the word on a
// set-up that failed.
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "frontends/command_line.h"

// Reads the arguments after the program's name into options and does what needs no run: help,
// version, a refused command line (its JSON outcome too when --json asked for one), --explain, and
// a --record file the trace may not replace (refused like a command line, before any port opens).
// Returns the exit status when the program is done, nothing when a run is to follow.
std::optional<int> ReadCommandLine(const std::vector<std::string>& args, ProgramOptions& options);

// --explain FILE: prints the trace's timeline on stdout; returns the exit status.
int ExplainTraceFile(const std::string& path);

// --info: what the firmware source carries, on stdout; returns the status a flash of it would
// end with for what it can see (0 intact, 2 a member damaged, 4 nothing carried).
int PrintCarriedFirmware(const ProgramOptions& options);

// A set-up that threw before the run could take over: the reason and the verdict on stderr, with
// json the outcome object on stdout; returns the exit status (a run-time error, the system out of
// a resource among them, or an internal one for a fault of the program).
int SetUpFailed(const std::exception& error, bool json);
