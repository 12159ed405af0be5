/*
 * Moves scheduled messages from a map ordered by due time into the pending deque, where a cancel
 * can still reach them through their id. The caller must run MoveDue before TakeNext to see what
 * has fallen due.
 */
#include "platform/loop/message_queue.h"

EventLoop::TimerId MessageQueue::ScheduleAt(std::int64_t dueMs, Handler message) {
  const TimerId id = NextId++;
  // Ids only rise, so messages with equal dueMs run in the order they were scheduled.
  Scheduled.emplace(std::make_pair(dueMs, id), std::move(message));
  DueOf.emplace(id, dueMs);
  return id;
}

void MessageQueue::Cancel(TimerId id) {
  // Due already but not yet run: it must not run any more either.
  if (DueNotRun.erase(id) != 0) return;
  const auto it = DueOf.find(id);
  if (it == DueOf.end()) return;
  Scheduled.erase(std::make_pair(it->second, id));
  DueOf.erase(it);
}

void MessageQueue::MoveDue(std::int64_t nowMs) {
  while (!Scheduled.empty() && Scheduled.begin()->first.first <= nowMs) {
    auto node = Scheduled.extract(Scheduled.begin());
    const TimerId id = node.key().second;
    DueOf.erase(id);
    DueNotRun.insert(id);
    Pending.emplace_back(id, std::move(node.mapped()));
  }
}

bool MessageQueue::TakeNext(Handler& message) {
  while (!Pending.empty()) {
    auto [id, next] = std::move(Pending.front());
    Pending.pop_front();
    if (id != 0 && DueNotRun.erase(id) == 0) continue;  // cancelled after it fell due
    message = std::move(next);
    return true;
  }
  return false;
}
