#pragma once
#include <string>

// The signals that ask the program to stop (SIGTERM, SIGHUP, SIGINT) are held from the first line
// of main until the program can answer them with a verdict: one that comes earlier waits instead
// of killing a program that has said nothing yet. And an output nobody reads any more, or a file
// grown to its size limit, is no reason to die in the middle of a flash: writes fail instead.

// Holds the stop signals for the calling thread and every thread it starts from now on. Called
// first thing in main, while it is the only thread.
void HoldStopSignals();
// Lets the stop signals through again; one that came while they were held is delivered now.
void ReleaseStopSignals();
// Whether a stop has been asked for (a stop signal held or caught, on Windows a console event):
// a wait that is not the loop's asks this between its tries, so that a stop ends it.
bool StopSignalArrived();
// A write to a pipe or socket whose reader has gone fails (EPIPE) instead of killing the program.
void IgnoreBrokenPipe();
// A write past a file size limit fails with its reason (EFBIG) instead of killing the program.
void IgnoreFileSizeSignal();

// What asks a run to stop: a stop signal on Linux, the console's Ctrl-C, close, logoff or
// shutdown on Windows.
struct StopRequest {
  // Ctrl-C: at a terminal the first one during a flash only warns.
  bool Interrupt = false;
  // What the verdict names after "stopped by ": "a signal (SIGTERM)", "Ctrl-C".
  std::string Cause;
};
