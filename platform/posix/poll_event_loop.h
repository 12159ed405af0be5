#pragma once
// The real-time message loop on poll(2), for runs without a window system: the headless flash and
// the modem simulator. Watched descriptors' readiness becomes a message; a wake-up pipe lets
// signals and other threads end a wait.
#include <cstdint>
#include <map>

#include "platform/loop/fd_watcher.h"
#include "platform/loop/real_time_loop.h"

class PollEventLoop : public RealTimeLoop, public FdWatcher {
 public:
  PollEventLoop();
  ~PollEventLoop() override;
  PollEventLoop(const PollEventLoop&) = delete;
  PollEventLoop& operator=(const PollEventLoop&) = delete;

  // A descriptor is polled again once the message of its last readiness has run.
  void Watch(int fd, FdEvents events, ReadyHandler onReady) override;
  void Unwatch(int fd) override;

 protected:
  void Gather(int timeoutMs) override;
  void Wake() override;

 private:
  struct Watcher {
    FdEvents Events;
    ReadyHandler OnReady;
    bool Queued = false;
    // Tells this watch from a later one of the same descriptor number, which a queued readiness
    // of the old one must not reach.
    std::uint64_t Serial = 0;
  };

  std::uint64_t NextSerial = 1;
  int WakeRead = -1;
  int WakeWrite = -1;
  std::map<int, Watcher> Watchers;
};
