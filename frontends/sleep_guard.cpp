#include "frontends/sleep_guard.h"

#include <utility>

SleepGuard::SleepGuard(FlashApplication& app, std::unique_ptr<SleepInhibitor> inhibitor)
    : App(app), Inhibitor(std::move(inhibitor)), Before(std::move(app.OnRunStateChanged)) {
  App.OnRunStateChanged = [this](RunState state) {
    Follow(state);
    if (Before) Before(state);
  };
  // A guard made in the middle of a flash takes over at once.
  Follow(App.State());
}

SleepGuard::~SleepGuard() {
  App.OnRunStateChanged = std::move(Before);
  if (Held) Inhibitor->Release();
}

void SleepGuard::Follow(RunState state) {
  if (state != RunState::Flashing) {
    if (Held) Inhibitor->Release();
    Held = false;
    return;
  }
  if (Held) return;
  std::string why;
  Held = Inhibitor->Hold(why);
  // The user can do nothing about it, a developer wants to know.
  if (!Held && OnNoInhibitor) OnNoInhibitor("No sleep inhibitor: " + why + ".");
}
