#include "platform/loop/timer.h"

TTimer::TTimer(EventLoop& loop, int intervalMs, bool enabled) : Loop(loop), IntervalMs(intervalMs) {
  SetEnabled(enabled);
}

TTimer::~TTimer() { Disarm(); }

void TTimer::SetEnabled(bool enabled) {
  if (enabled == IsEnabled) return;
  IsEnabled = enabled;
  if (enabled) {
    Arm();
  } else {
    Disarm();
  }
}

void TTimer::SetInterval(int intervalMs) {
  IntervalMs = intervalMs;
  if (IsEnabled) {
    Disarm();
    Arm();
  }
}

void TTimer::Arm() {
  if (IntervalMs > 0) Pending = Loop.ScheduleAt(Loop.NowMs() + IntervalMs, [this] { Fire(); });
}

void TTimer::Disarm() {
  if (Pending != 0) Loop.Cancel(Pending);
  Pending = 0;
}

void TTimer::Fire() {
  Pending = 0;
  if (!IsEnabled) return;
  // Re-armed before the handler runs, so a handler that switches the timer off cancels it and one
  // that leaves it on gets the next tick one interval from now; ticks never pile up.
  Arm();
  if (OnTimer) OnTimer();
}
