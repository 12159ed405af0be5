#pragma once
// Keeps the machine awake while a flash runs: the inhibitor is held from the moment the run
// starts flashing to the moment it stops, however it stops, and let go of with the guard (the
// end of the program, a signal's end included). A machine that cannot be kept awake does not
// stop the run; OnNoInhibitor is told why, once each flash, and the front end says it where its
// own diagnostics go (never in the event log).
#include <functional>
#include <memory>
#include <string>

#include "app/flash_application.h"
#include "platform/sleep_inhibitor.h"

class SleepGuard {
 public:
  // Follows app's run from now on, after whatever app.OnRunStateChanged did already.
  explicit SleepGuard(FlashApplication& app, std::unique_ptr<SleepInhibitor> inhibitor = MakeSleepInhibitor());
  // Lets go of the lock and gives app its former OnRunStateChanged back.
  ~SleepGuard();
  SleepGuard(const SleepGuard&) = delete;
  SleepGuard& operator=(const SleepGuard&) = delete;

  bool Holding() const { return Held; }

  // Told "No sleep inhibitor: <why>." (UTF-8) when a flash starts and the machine cannot be kept awake.
  std::function<void(const std::string&)> OnNoInhibitor;

 private:
  void Follow(RunState state);

  FlashApplication& App;
  std::unique_ptr<SleepInhibitor> Inhibitor;
  std::function<void(RunState)> Before;
  bool Held = false;
};
