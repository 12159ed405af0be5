#pragma once
// The sequencer's steps. The values are the step numbers the program has always used: gaps are
// steps without a handler, whose ticks do nothing.
#include <cstdint>

enum class FlashStep : std::uint16_t {
  StartUp = 0,
  ProbeCom1 = 1,
  ProbeCom2 = 2,
  ProbeCom3 = 3,
  ProbeCom4 = 4,
  Evaluate = 5,
  WaitForUser = 20,
  StartFlashRun = 21,
  CutOutBoot = 22,
  ExpandBoot = 24,
  EnterBootFlashMode = 25,
  UploadBoot = 30,
  BootVerdict = 40,
  BetweenStages = 50,
  CutOutMain = 52,
  ExpandMain = 54,
  EnterMainFlashMode = 55,
  UploadMain = 60,
  MainVerdict = 70,
  Finish = 90,
  Failure = 95,
  EndOfRun = 99,
};

// The probe of COMn is step n; the step after the last probe evaluates them.
constexpr FlashStep ProbeStepOf(int port) { return static_cast<FlashStep>(port); }
constexpr int ProbedPortOf(FlashStep step) { return static_cast<int>(step); }
constexpr FlashStep StepAfterProbe(int port) { return static_cast<FlashStep>(port + 1); }
static_assert(StepAfterProbe(4) == FlashStep::Evaluate);
