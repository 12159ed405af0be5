#pragma once
// What decided a step, as the sequencer heard or found it: the probe of a port, the country
// check, the boot loader's answers, the upload's end. A front end that reports runs to another
// program passes these on; the window has no use for them.
#include <string>

#include "state/flash_step.h"

struct StepAnswer {
  FlashStep Step = FlashStep::StartUp;  // the step that asked
  std::string Question;                 // what was asked: "probe", "verdict", "start code", ...
  std::string Answer;                   // what came back, in a few plain words
  std::string Detail;                   // why, when a guarded block caught an error; else empty
};
