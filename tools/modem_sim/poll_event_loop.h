#pragma once
// A real-time message loop on poll(2) for programs without a window system: posted and scheduled
// messages, file descriptors whose readiness becomes a message, and a wake-up pipe so signals and
// posts interrupt a wait.
#include <poll.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>

#include "platform/loop/event_loop.h"
#include "platform/loop/message_queue.h"

class PollEventLoop : public EventLoop {
 public:
  PollEventLoop();
  ~PollEventLoop() override;
  PollEventLoop(const PollEventLoop&) = delete;
  PollEventLoop& operator=(const PollEventLoop&) = delete;

  std::int64_t NowMs() const override;
  void Post(Handler message) override;
  TimerId ScheduleAt(std::int64_t dueMs, Handler message) override;
  void Cancel(TimerId id) override;
  void ProcessMessages() override;
  void WaitUntil(std::int64_t deadlineMs) override;
  void Run() override;
  void Quit() override;
  bool Closing() const override { return IsClosing; }

  // Calls onReady(revents) as a message whenever fd shows one of events (POLLIN, POLLOUT); error and
  // hang-up conditions are passed on as they come. Watching an fd again replaces its entry.
  void Watch(int fd, short events, std::function<void(short revents)> onReady);
  void Unwatch(int fd);
  // Safe from a signal handler: makes a running wait return and Closing() true.
  void QuitFromSignal();

 private:
  void PollOnce(int timeoutMs);

  struct Watcher {
    short Events;
    std::function<void(short)> OnReady;
    bool Queued = false;
  };

  int WakeRead = -1;
  int WakeWrite = -1;
  std::atomic<bool> IsClosing = false;  // set from a signal handler
  MessageQueue Queue;
  std::map<int, Watcher> Watchers;
};
