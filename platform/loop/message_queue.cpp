/*
 * Keeps messages in two stages: Scheduled, sorted by due time and then id, and Pending, the order
 * they run in. MoveDue carries entries from the first to the second and notes their ids in
 * DueNotRun; Cancel removes that note, and TakeNext demands it before handing out a timer message.
 */
#include "platform/loop/message_queue.h"

#include <algorithm>

EventLoop::TimerId MessageQueue::ScheduleAt(std::int64_t dueMs, Handler message) {
  const TimerId id = NextId++;
  // Ids only grow, so messages due at the same time run in the order they were scheduled.
  Scheduled.emplace(std::make_pair(dueMs, id), std::move(message));
  return id;
}

void MessageQueue::Cancel(TimerId id) {
  // Due already but not yet run: it must not run any more either.
  if (TakeDue(id)) return;
  const auto it = std::find_if(Scheduled.begin(), Scheduled.end(), [id](const auto& entry) { return entry.first.second == id; });
  if (it != Scheduled.end()) Scheduled.erase(it);
}

void MessageQueue::MoveDue(std::int64_t nowMs) {
  while (!Scheduled.empty() && Scheduled.begin()->first.first <= nowMs) {
    auto node = Scheduled.extract(Scheduled.begin());
    const TimerId id = node.key().second;
    DueNotRun.push_back(id);
    Pending.emplace_back(id, std::move(node.mapped()));
  }
}

bool MessageQueue::TakeNext(Handler& message) {
  while (!Pending.empty()) {
    auto [id, next] = std::move(Pending.front());
    Pending.pop_front();
    if (id != 0 && !TakeDue(id)) continue;  // cancelled after it fell due
    message = std::move(next);
    return true;
  }
  return false;
}

bool MessageQueue::TakeDue(TimerId id) {
  const auto it = std::find(DueNotRun.begin(), DueNotRun.end(), id);
  if (it == DueNotRun.end()) return false;
  DueNotRun.erase(it);
  return true;
}
