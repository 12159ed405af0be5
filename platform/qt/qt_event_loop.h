#pragma once
// The real-time message loop on Qt. Waits block in the kernel: a nested QEventLoop with a precise
// single-shot timer, woken early by any posted message, so a wait costs no CPU. Descriptors are
// watched by socket notifiers.
#include <QElapsedTimer>
#include <QObject>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "platform/loop/event_loop.h"
#include "platform/loop/fd_watcher.h"

class QEventLoop;
class QSocketNotifier;
class QTimer;

class QtEventLoop : public QObject, public EventLoop, public FdWatcher {
  Q_OBJECT
 public:
  QtEventLoop();
  ~QtEventLoop() override;

  std::int64_t NowMs() const override;
  void Post(Handler message) override;
  TimerId ScheduleAt(std::int64_t dueMs, Handler message) override;
  void Cancel(TimerId id) override;
  void ProcessMessages() override;
  void WaitUntil(std::int64_t deadlineMs) override;
  void Run() override;
  void Quit() override;
  bool Closing() const override { return IsClosing; }

  void Watch(int fd, FdEvents events, ReadyHandler onReady) override;
  void Unwatch(int fd) override;

 private:
  struct Notifiers {
    QSocketNotifier* Reader = nullptr;
    QSocketNotifier* Writer = nullptr;
    ReadyHandler OnReady;
  };

  void DrainPosted();
  void WakeWaits();
  void Ready(int fd, FdReady ready);

  QElapsedTimer Clock;
  std::deque<Handler> Pending;
  std::map<TimerId, QTimer*> Timers;
  std::vector<QEventLoop*> ActiveWaits;
  std::map<int, Notifiers> Watched;
  TimerId NextId = 1;
  bool IsClosing = false;
  bool DrainQueued = false;
};
