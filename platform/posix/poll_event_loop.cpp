/*
 * Turns poll results into messages: Gather polls the wake pipe and the watched descriptors, marks
 * a ready one as queued and posts a message that clears the mark and calls the handler. Wake
 * writes a byte to the pipe so that a Gather waiting in poll returns.
 */
#include "platform/posix/poll_event_loop.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <vector>

PollEventLoop::PollEventLoop() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
    WakeRead = fds[0];
    WakeWrite = fds[1];
  }
}

PollEventLoop::~PollEventLoop() {
  if (WakeRead >= 0) ::close(WakeRead);
  if (WakeWrite >= 0) ::close(WakeWrite);
}

void PollEventLoop::Watch(int fd, FdEvents events, ReadyHandler onReady) {
  // Updated in place: a readiness message already queued for fd stays the only one.
  Watcher& watcher = Watchers[fd];
  // Zero marks an entry that the lookup above has just created, since NextSerial starts at 1.
  // Watching again after Unwatch therefore gets a new number.
  if (watcher.Serial == 0) watcher.Serial = NextSerial++;
  watcher.Events = events;
  watcher.OnReady = std::move(onReady);
}

void PollEventLoop::Unwatch(int fd) { Watchers.erase(fd); }

void PollEventLoop::Wake() {
  if (WakeWrite < 0) return;
  const char b = 1;
  // A full pipe wakes the next poll just as well.
  [[maybe_unused]] const ssize_t n = ::write(WakeWrite, &b, 1);
}

void PollEventLoop::Gather(int timeoutMs) {
  std::vector<pollfd> fds;
  if (WakeRead >= 0) fds.push_back(pollfd{WakeRead, POLLIN, 0});
  for (const auto& [fd, w] : Watchers) {
    const short events = static_cast<short>((w.Events.Read ? POLLIN : 0) | (w.Events.Write ? POLLOUT : 0));
    if (!w.Queued && events != 0) fds.push_back(pollfd{fd, events, 0});
  }
  const int n = ::poll(fds.data(), fds.size(), timeoutMs);
  if (n <= 0) return;
  for (const pollfd& p : fds) {
    if (p.revents == 0) continue;
    if (p.fd == WakeRead) {
      // The pipe is emptied, or its leftover bytes would end the next poll at once.
      char buffer[64];
      while (::read(WakeRead, buffer, sizeof buffer) > 0) {
      }
      continue;
    }
    const auto it = Watchers.find(p.fd);
    if (it == Watchers.end()) continue;
    it->second.Queued = true;
    const int fd = p.fd;
    const std::uint64_t serial = it->second.Serial;
    const FdReady ready{(p.revents & POLLIN) != 0, (p.revents & POLLOUT) != 0, (p.revents & (POLLHUP | POLLERR)) != 0};
    // The readiness becomes a message; the fd is polled again once that message has run.
    Post([this, fd, serial, ready] {
      const auto w = Watchers.find(fd);
      if (w == Watchers.end() || w->second.Serial != serial) return;
      w->second.Queued = false;
      // A copy is called because the handler may unwatch or rewatch its own descriptor, which
      // would destroy the stored one while it runs.
      const auto onReady = w->second.OnReady;
      onReady(ready);
    });
  }
}
