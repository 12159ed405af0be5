#pragma once
// Keeps the machine from sleeping or shutting down while a flash runs: a modem left half-written
// sits in its boot loader until the next run. Holding is a wish, never a condition of the run.
#include <memory>
#include <string>
#include <utility>

class SleepInhibitor {
 public:
  virtual ~SleepInhibitor() = default;
  // Takes the lock; true when it is held (already or now). false says why in why.
  virtual bool Hold(std::string& why) = 0;
  // Lets go of the lock; nothing happens when none is held.
  virtual void Release() = 0;
};

// For a build or a machine with nothing to ask: every Hold fails with the same reason.
class NoSleepInhibitor final : public SleepInhibitor {
 public:
  explicit NoSleepInhibitor(std::string reason) : Reason(std::move(reason)) {}
  bool Hold(std::string& why) override {
    why = Reason;
    return false;
  }
  void Release() override {}

 private:
  std::string Reason;
};

// The inhibitor this build has: logind's on the system bus when built with it.
std::unique_ptr<SleepInhibitor> MakeSleepInhibitor();
