/*
 * Alternates between running what is queued and sleeping in Gather until something new can be due.
 * Messages from other threads wait in Foreign and reach Queue only when the loop itself collects
 * them, which is why Queue has no lock.
 */
#include "platform/loop/real_time_loop.h"

#include <algorithm>
#include <chrono>
#include <utility>

std::int64_t RealTimeLoop::NowMs() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void RealTimeLoop::Post(Handler message) { Queue.Post(std::move(message)); }

EventLoop::TimerId RealTimeLoop::ScheduleAt(std::int64_t dueMs, Handler message) {
  return Queue.ScheduleAt(dueMs, std::move(message));
}

void RealTimeLoop::Cancel(TimerId id) { Queue.Cancel(id); }

void RealTimeLoop::PostFromAnyThread(Handler message) {
  {
    std::lock_guard<std::mutex> hold(ForeignLock);
    Foreign.push_back(std::move(message));
    ForeignWaiting = true;
  }
  Wake();
}

void RealTimeLoop::TakeForeignPosts() {
  if (!ForeignWaiting) return;
  std::vector<Handler> taken;
  {
    std::lock_guard<std::mutex> hold(ForeignLock);
    taken.swap(Foreign);
    ForeignWaiting = false;
  }
  for (Handler& message : taken) Queue.Post(std::move(message));
}

void RealTimeLoop::QuitFromSignal() {
  // Set before Wake, so the woken loop finds it true.
  IsClosing = true;
  Wake();
}

void RealTimeLoop::ProcessMessages() {
  if (!JustGathered) Gather(0);
  JustGathered = false;
  TakeForeignPosts();
  Queue.MoveDue(NowMs());
  Handler message;
  while (Queue.TakeNext(message)) {
    Dispatch(message);
    // Timers that fell due while the message ran join behind those already pending, so this drain
    // runs them too.
    Queue.MoveDue(NowMs());
  }
}

void RealTimeLoop::WaitUntil(std::int64_t deadlineMs) {
  TakeForeignPosts();
  Queue.MoveDue(NowMs());
  // Sleeping now would leave queued work waiting, because a plain Post does not call Wake.
  if (Queue.HasPending() || IsClosing) return;
  std::int64_t wake = deadlineMs;
  if (Queue.HasScheduled()) wake = std::min(wake, Queue.NextDue());
  const std::int64_t wait = std::max<std::int64_t>(0, wake - NowMs());
  // The cap keeps the wait within an int: 1 << 30 ms is about 12 days.
  Gather(static_cast<int>(std::min<std::int64_t>(wait, 1 << 30)));
  JustGathered = true;
}

void RealTimeLoop::Run() {
  while (!IsClosing) {
    ProcessMessages();
    if (IsClosing) break;
    WaitUntil(NowMs() + 3600000);
  }
}

void RealTimeLoop::Quit() { QuitFromSignal(); }
