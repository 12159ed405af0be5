#pragma once
// The real-time message loop on Qt. Waits block in the kernel: a nested QEventLoop with a precise
// single-shot timer, woken early by any posted message, so a wait costs no CPU.
#include <QElapsedTimer>
#include <QObject>

#include <cstdint>
#include <deque>
#include <map>
#include <vector>

#include "platform/loop/event_loop.h"

class QEventLoop;
class QTimer;

class QtEventLoop : public QObject, public EventLoop {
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

 private:
  void DrainPosted();
  void WakeWaits();

  QElapsedTimer Clock;
  std::deque<Handler> Pending;
  std::map<TimerId, QTimer*> Timers;
  std::vector<QEventLoop*> ActiveWaits;
  TimerId NextId = 1;
  bool IsClosing = false;
  bool DrainQueued = false;
};
