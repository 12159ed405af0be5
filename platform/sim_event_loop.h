#pragma once
// A message loop on a virtual clock: when nothing is pending, waiting jumps the clock straight to
// the next scheduled message or the deadline. Whole flash runs take milliseconds this way.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <utility>

#include "platform/event_loop.h"

class SimEventLoop : public EventLoop {
 public:
  explicit SimEventLoop(std::int64_t startMs = 1000000) : Now(startMs) {}

  std::int64_t NowMs() const override { return Now; }
  void Post(Handler message) override;
  TimerId ScheduleAt(std::int64_t dueMs, Handler message) override;
  void Cancel(TimerId id) override;
  void ProcessMessages() override;
  void WaitUntil(std::int64_t deadlineMs) override;
  // Runs until Quit, or until nothing is pending or scheduled any more.
  void Run() override;
  void Quit() override { IsClosing = true; }
  bool Closing() const override { return IsClosing; }

  // Runs the loop until done() holds, Quit is called, nothing is left to do, or the virtual clock
  // has advanced limitMs. Returns done().
  bool RunUntil(const std::function<bool()>& done, std::int64_t limitMs = 3600000);
  // Runs the loop for ms of virtual time.
  void RunFor(std::int64_t ms);
  // Time of the earliest scheduled message, or -1.
  std::int64_t NextDue() const;
  // How many messages have run so far (lets a test see that a wait slept instead of spinning).
  std::uint64_t MessagesRun() const { return Dispatched; }
  std::uint64_t WaitsMade() const { return Waits; }

 private:
  void MoveDueMessages();

  std::int64_t Now;
  bool IsClosing = false;
  TimerId NextId = 1;
  // Posted messages carry id 0; a due scheduled one keeps its id, so Cancel still stops it.
  std::deque<std::pair<TimerId, Handler>> Pending;
  std::set<TimerId> DueNotRun;
  std::map<std::pair<std::int64_t, TimerId>, Handler> Scheduled;
  std::map<TimerId, std::int64_t> DueOf;
  std::uint64_t Dispatched = 0;
  std::uint64_t Waits = 0;
};
