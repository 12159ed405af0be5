/*
 * Brings posted messages, due timers and ready descriptors into one queue and runs its handlers
 * one at a time. ProcessMessages polls without waiting and dispatches until the queue is empty,
 * WaitUntil sleeps in poll, and Run alternates the two until IsClosing is set. A stop sets that
 * flag and writes to a pipe that is polled too, which ends a sleep.
 */
#include "tools/modem_sim/poll_event_loop.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <vector>

PollEventLoop::PollEventLoop() {
  int fds[2];
  // Non-blocking at both ends: the read loop in PollOnce ends once the pipe is empty, and a full
  // pipe cannot block a signal handler.
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
    WakeRead = fds[0];
    WakeWrite = fds[1];
  }
}

PollEventLoop::~PollEventLoop() {
  if (WakeRead >= 0) ::close(WakeRead);
  if (WakeWrite >= 0) ::close(WakeWrite);
}

std::int64_t PollEventLoop::NowMs() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void PollEventLoop::Post(Handler message) { Queue.Post(std::move(message)); }

EventLoop::TimerId PollEventLoop::ScheduleAt(std::int64_t dueMs, Handler message) {
  return Queue.ScheduleAt(dueMs, std::move(message));
}

void PollEventLoop::Cancel(TimerId id) { Queue.Cancel(id); }

void PollEventLoop::Watch(int fd, short events, std::function<void(short)> onReady) {
  // Updated in place: a readiness message already queued for fd stays the only one.
  Watcher& watcher = Watchers[fd];
  watcher.Events = events;
  watcher.OnReady = std::move(onReady);
}

void PollEventLoop::Unwatch(int fd) { Watchers.erase(fd); }

void PollEventLoop::QuitFromSignal() {
  // Set before the byte is written, so the loop finds it when it wakes.
  IsClosing = true;
  if (WakeWrite >= 0) {
    const char b = 1;
    [[maybe_unused]] const ssize_t n = ::write(WakeWrite, &b, 1);
  }
}

void PollEventLoop::PollOnce(int timeoutMs) {
  std::vector<pollfd> fds;
  if (WakeRead >= 0) fds.push_back(pollfd{WakeRead, POLLIN, 0});
  for (const auto& [fd, w] : Watchers) {
    // A descriptor whose message still waits is left out, or it would be queued again at each poll
    // until its handler had read the data.
    if (!w.Queued && w.Events != 0) fds.push_back(pollfd{fd, w.Events, 0});
  }
  const int n = ::poll(fds.data(), fds.size(), timeoutMs);
  if (n <= 0) return;
  for (const pollfd& p : fds) {
    if (p.revents == 0) continue;
    if (p.fd == WakeRead) {
      char buffer[64];
      while (::read(WakeRead, buffer, sizeof buffer) > 0) {
      }
      continue;
    }
    const auto it = Watchers.find(p.fd);
    if (it == Watchers.end()) continue;
    it->second.Queued = true;
    const int fd = p.fd;
    const short revents = p.revents;
    // The readiness becomes a message; the fd is polled again once that message has run.
    Queue.Post([this, fd, revents] {
      // Looked up again, as an earlier message may have unwatched fd.
      const auto w = Watchers.find(fd);
      if (w == Watchers.end()) return;
      w->second.Queued = false;
      // Copied, because the handler may unwatch or rewatch its own fd, which would destroy the
      // function while it runs.
      const auto onReady = w->second.OnReady;
      onReady(revents);
    });
  }
}

void PollEventLoop::ProcessMessages() {
  PollOnce(0);
  Queue.MoveDue(NowMs());
  Handler message;
  while (Queue.TakeNext(message)) {
    Dispatch(message);
    Queue.MoveDue(NowMs());
  }
}

void PollEventLoop::WaitUntil(std::int64_t deadlineMs) {
  Queue.MoveDue(NowMs());
  if (Queue.HasPending() || IsClosing) return;
  std::int64_t wake = deadlineMs;
  if (Queue.HasScheduled()) wake = std::min(wake, Queue.NextDue());
  const std::int64_t wait = std::max<std::int64_t>(0, wake - NowMs());
  // A deadline already past gives 0, and the cap of 1 << 30 ms, about 12 days, keeps the cast to
  // int in range.
  PollOnce(static_cast<int>(std::min<std::int64_t>(wait, 1 << 30)));
}

void PollEventLoop::Run() {
  while (!IsClosing) {
    ProcessMessages();
    if (IsClosing) break;
    WaitUntil(NowMs() + 3600000);
  }
}

void PollEventLoop::Quit() { QuitFromSignal(); }
