#pragma once
// A message loop on the wall clock that keeps its own queue and leaves the sleeping to the
// operating system's room: Gather waits for what the system has ready (descriptors, a wake-up) and
// turns it into posted messages. The poll loop of platform/posix is one.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/loop/event_loop.h"
#include "platform/loop/message_queue.h"

class RealTimeLoop : public EventLoop {
 public:
  std::int64_t NowMs() const override;
  void Post(Handler message) override;
  TimerId ScheduleAt(std::int64_t dueMs, Handler message) override;
  void Cancel(TimerId id) override;
  void ProcessMessages() override;
  void WaitUntil(std::int64_t deadlineMs) override;
  void Run() override;
  void Quit() override;
  bool Closing() const override { return IsClosing; }

  // Safe from any thread: queues message and ends a wait in progress (a helper thread's answer).
  void PostFromAnyThread(Handler message);
  // Safe from a signal handler: makes a running wait return and Closing() true.
  void QuitFromSignal();

 protected:
  // Waits up to timeoutMs (0: only looks) for what the system has ready and posts a message for
  // each; returns early once Wake has been called.
  virtual void Gather(int timeoutMs) = 0;
  // Ends the Gather in progress, or else the next one. Safe from a signal handler and any thread.
  virtual void Wake() = 0;

 private:
  void TakeForeignPosts();

  std::atomic<bool> IsClosing = false;  // set from a signal handler
  MessageQueue Queue;
  std::mutex ForeignLock;
  std::vector<Handler> Foreign;
  std::atomic<bool> ForeignWaiting = false;
  // A wait has just gathered what is ready: the look that begins the next ProcessMessages would
  // find nothing it has not seen.
  bool JustGathered = false;
};
