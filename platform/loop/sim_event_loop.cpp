/*
 * Runs the shared queue on a clock that moves only when WaitUntil jumps it, so handlers see time
 * stand still while they run. The run methods alternate draining the queue with such a jump.
 */
#include "platform/loop/sim_event_loop.h"

#include <algorithm>

void SimEventLoop::Post(Handler message) { Queue.Post(std::move(message)); }

EventLoop::TimerId SimEventLoop::ScheduleAt(std::int64_t dueMs, Handler message) {
  return Queue.ScheduleAt(dueMs, std::move(message));
}

void SimEventLoop::Cancel(TimerId id) { Queue.Cancel(id); }

void SimEventLoop::ProcessMessages() {
  Queue.MoveDue(Now);
  Handler message;
  while (Queue.TakeNext(message)) {
    Dispatch(message);
    Queue.MoveDue(Now);
  }
}

void SimEventLoop::WaitUntil(std::int64_t deadlineMs) {
  ++Waits;
  Queue.MoveDue(Now);
  if (Queue.HasPending() || IsClosing) return;
  std::int64_t wake = deadlineMs;
  if (Queue.HasScheduled()) wake = std::min(wake, Queue.NextDue());
  // With Now 1000, a deadline of 5000 and a message due at 1200, the clock becomes 1200; a
  // deadline already past leaves it unchanged.
  Now = std::max(Now, wake);
}

void SimEventLoop::Run() {
  while (!IsClosing) {
    ProcessMessages();
    if (IsClosing) break;
    if (!Queue.HasPending() && !Queue.HasScheduled()) break;
    WaitUntil(NextDue());
  }
}

bool SimEventLoop::RunUntil(const std::function<bool()>& done, std::int64_t limitMs) {
  const std::int64_t limit = Now + limitMs;
  while (!IsClosing && !done()) {
    ProcessMessages();
    if (IsClosing || done()) break;
    // A next message due beyond the limit ends the run without advancing the clock to the limit.
    if (!Queue.HasPending() && (!Queue.HasScheduled() || NextDue() > limit)) break;
    WaitUntil(std::min(NextDue(), limit));
  }
  return done();
}

void SimEventLoop::RunFor(std::int64_t ms) {
  const std::int64_t until = Now + ms;
  while (!IsClosing) {
    ProcessMessages();
    // Checked after processing, so messages due exactly at until still run.
    if (IsClosing || Now >= until) break;
    WaitUntil(until);
  }
}
