/*
 * Runs messages on a clock that only WaitUntil moves. Scheduled messages wait in order of due time
 * and id, join the Pending queue once due, and run there in turn with the posted ones. DueOf lets
 * Cancel find a waiting message; DueNotRun tells whether a queued one may still run.
 */
#include "platform/sim_event_loop.h"

#include <algorithm>

void SimEventLoop::Post(Handler message) { Pending.emplace_back(0, std::move(message)); }

EventLoop::TimerId SimEventLoop::ScheduleAt(std::int64_t dueMs, Handler message) {
  const TimerId id = NextId++;
  Scheduled.emplace(std::make_pair(dueMs, id), std::move(message));
  DueOf.emplace(id, dueMs);
  return id;
}

void SimEventLoop::Cancel(TimerId id) {
  // Due already but not yet run: it must not run any more either.
  if (DueNotRun.erase(id) != 0) return;
  const auto it = DueOf.find(id);
  if (it == DueOf.end()) return;
  Scheduled.erase(std::make_pair(it->second, id));
  DueOf.erase(it);
}

void SimEventLoop::MoveDueMessages() {
  while (!Scheduled.empty() && Scheduled.begin()->first.first <= Now) {
    auto node = Scheduled.extract(Scheduled.begin());
    const TimerId id = node.key().second;
    DueOf.erase(id);
    DueNotRun.insert(id);
    Pending.emplace_back(id, std::move(node.mapped()));
  }
}

void SimEventLoop::ProcessMessages() {
  MoveDueMessages();
  while (!Pending.empty()) {
    auto [id, message] = std::move(Pending.front());
    Pending.pop_front();
    if (id != 0 && DueNotRun.erase(id) == 0) continue;  // cancelled after it fell due
    ++Dispatched;
    Dispatch(message);
    // What the handler scheduled for now or earlier still runs in this pass.
    MoveDueMessages();
  }
}

void SimEventLoop::WaitUntil(std::int64_t deadlineMs) {
  ++Waits;
  MoveDueMessages();
  if (!Pending.empty() || IsClosing) return;
  std::int64_t wake = deadlineMs;
  if (!Scheduled.empty()) wake = std::min(wake, Scheduled.begin()->first.first);
  // A deadline already past must not turn the clock back.
  Now = std::max(Now, wake);
}

void SimEventLoop::Run() {
  while (!IsClosing) {
    ProcessMessages();
    if (IsClosing) break;
    if (Pending.empty() && Scheduled.empty()) break;
    WaitUntil(NextDue());
  }
}

bool SimEventLoop::RunUntil(const std::function<bool()>& done, std::int64_t limitMs) {
  const std::int64_t limit = Now + limitMs;
  while (!IsClosing && !done()) {
    ProcessMessages();
    if (IsClosing || done()) break;
    // A message due exactly at the limit still runs: from 1000 with limitMs 50, one due at 1050
    // runs and one at 1051 ends the loop.
    if (Pending.empty() && (Scheduled.empty() || NextDue() > limit)) break;
    WaitUntil(std::min(NextDue(), limit));
  }
  return done();
}

void SimEventLoop::RunFor(std::int64_t ms) {
  const std::int64_t until = Now + ms;
  while (!IsClosing) {
    ProcessMessages();
    if (IsClosing || Now >= until) break;
    WaitUntil(until);
  }
}

std::int64_t SimEventLoop::NextDue() const {
  return Scheduled.empty() ? -1 : Scheduled.begin()->first.first;
}
