#pragma once
// The queue of a message loop that keeps its own: posted messages in order, and one-shot
// scheduled messages that join them when they fall due. A scheduled message keeps its id until it
// runs, so cancelling it still stops it after it has fallen due.
#include <cstdint>
#include <deque>
#include <map>
#include <utility>
#include <vector>

#include "platform/loop/event_loop.h"

class MessageQueue {
 public:
  using Handler = EventLoop::Handler;
  using TimerId = EventLoop::TimerId;

  void Post(Handler message) { Pending.emplace_back(0, std::move(message)); }
  TimerId ScheduleAt(std::int64_t dueMs, Handler message);
  void Cancel(TimerId id);
  // Puts every scheduled message due at nowMs behind the pending ones, earliest first.
  void MoveDue(std::int64_t nowMs);
  // Takes the next pending message that was not cancelled; false when there is none.
  bool TakeNext(Handler& message);

  bool HasPending() const { return !Pending.empty(); }
  bool HasScheduled() const { return !Scheduled.empty(); }
  // Time of the earliest scheduled message, or -1.
  std::int64_t NextDue() const { return Scheduled.empty() ? -1 : Scheduled.begin()->first.first; }

 private:
  bool TakeDue(TimerId id);

  TimerId NextId = 1;
  // Posted messages carry id 0.
  std::deque<std::pair<TimerId, Handler>> Pending;
  // A loop has a handful of timers at a time: looking one up by id in these is cheaper than
  // keeping an index, which would cost an allocation for every message scheduled.
  std::vector<TimerId> DueNotRun;
  std::map<std::pair<std::int64_t, TimerId>, Handler> Scheduled;
};
