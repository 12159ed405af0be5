#pragma once
// The exit status of a headless run, from what the sequencer saw.
#include "app/run_outcome.h"

enum ExitStatus : int {
  ExitFlashed = 0,        // the run reached the modem reset, every upload was sent, none failed,
                          // and the modem's code was last heard starting
  ExitNoModem = 1,        // the search found no modem to flash
  ExitNotFlashed = 2,     // the flash run failed, or nothing was flashed (declined, bad options)
  ExitRefused = 3,        // the modem is not one this utility may flash
  ExitRunTimeError = 4,   // a run-time error stopped the program
};

ExitStatus ExitStatusOf(const RunOutcome& outcome);
