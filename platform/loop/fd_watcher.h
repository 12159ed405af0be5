#pragma once
// A file descriptor's readiness as messages on the loop that watches it. The tty line and the
// signal pipe are served this way by whichever real-time loop the program runs: poll(2) for a run
// without a window, socket notifiers under the window.
#include <functional>

// What a watch asks for.
struct FdEvents {
  bool Read = false;
  bool Write = false;
};

// What the descriptor is ready for. A loop that cannot tell a hang-up or a pending error from
// readiness (the Qt one) reports it as readable or writable instead.
struct FdReady {
  bool Readable = false;
  bool Writable = false;
  bool HungUp = false;  // the far end hung up, or an error is pending: the next read or write says which
};

class FdWatcher {
 public:
  using ReadyHandler = std::function<void(FdReady)>;
  virtual ~FdWatcher() = default;

  // From now on onReady runs on the loop's thread, as a message of its own, whenever fd is ready
  // for what events asks. Readiness lasts until the descriptor is read or written, so a handler
  // that leaves it so runs again. Watching fd again changes what is asked and the handler; asking
  // for nothing pauses the watch.
  virtual void Watch(int fd, FdEvents events, ReadyHandler onReady) = 0;
  // Stops watching fd, also from inside its own handler. Comes before the descriptor is closed.
  virtual void Unwatch(int fd) = 0;
};
