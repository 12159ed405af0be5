#pragma once
// The form's timer: while enabled it fires OnTimer every Interval ms. Switching it on (from off)
// or changing the interval restarts the interval; switching it on while on changes nothing.
#include <cstdint>
#include <functional>

#include "platform/loop/event_loop.h"

class TTimer {
 public:
  explicit TTimer(EventLoop& loop, int intervalMs = 1000, bool enabled = true);
  ~TTimer();
  TTimer(const TTimer&) = delete;
  TTimer& operator=(const TTimer&) = delete;

  bool Enabled() const { return IsEnabled; }
  void SetEnabled(bool enabled);
  int Interval() const { return IntervalMs; }
  void SetInterval(int intervalMs);

  std::function<void()> OnTimer;

 private:
  void Arm();
  void Disarm();
  void Fire();

  EventLoop& Loop;
  int IntervalMs;
  bool IsEnabled = false;
  EventLoop::TimerId Pending = 0;
};
