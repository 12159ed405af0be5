#pragma once
// A message loop on a virtual clock: when nothing is pending, waiting jumps the clock straight to
// the next scheduled message or the deadline. Whole flash runs take milliseconds this way.
#include <cstdint>
#include <functional>

#include "platform/loop/event_loop.h"
#include "platform/loop/message_queue.h"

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
  std::int64_t NextDue() const { return Queue.NextDue(); }
  // How many waits have slept so far (lets a test see that a wait slept instead of spinning).
  std::uint64_t WaitsMade() const { return Waits; }

 private:
  std::int64_t Now;
  bool IsClosing = false;
  MessageQueue Queue;
  std::uint64_t Waits = 0;
};
