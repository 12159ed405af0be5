#pragma once
// One sentence, in plain words, on what a run did to the modem and whether running the utility
// again mends it: the last line a failed headless run writes, and the verdict of a run's outcome
// wherever it is reported.
#include <string>
#include <string_view>

#include "app/run_outcome.h"

// How the run ended, beside what the sequencer saw.
enum class RunEnding {
  Normal,        // the sequencer ended it (step 99, the refusal, or nothing to flash)
  RunTimeError,  // a run-time error stopped a step
  Stopped,       // the user or a signal stopped the program
  Declined,      // nobody said yes to flashing
};

// True when the run flashed the modem: reset reached, every upload sent, no programming failure
// reported, and the code heard starting after the last upload.
bool RunFlashed(const RunOutcome& outcome);

// port: the selected COM number (0 when none); device: what it stands for ("" when unknown);
// stopCause: what stopped a Stopped run ("stopped by a signal (SIGTERM)"), "" for the plain words.
std::string VerdictSentence(const RunOutcome& outcome, RunEnding ending, int port, std::string_view device,
                            std::string_view stopCause = "");
