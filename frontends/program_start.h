#pragma once
// What pelmora-flash does before a run, alike on every system: --explain, and the word on a
// set-up that failed.
#include <exception>
#include <string>

// --explain FILE: prints the trace's timeline on stdout; returns the exit status.
int ExplainTraceFile(const std::string& path);

// A set-up that threw before the run could take over: the reason on stderr; returns the exit
// status (a run-time error, or an internal one for a fault of the program).
int SetUpFailed(const std::exception& error);
