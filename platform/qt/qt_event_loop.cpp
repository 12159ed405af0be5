/*
 * Runs posted messages, timers and descriptor handlers on Qt's event processing, passing each
 * through Dispatch. Posted messages sit in a queue that one queued Qt call empties. A wait is a
 * nested Qt loop in which these handlers still run; a post, a fired timer, a ready descriptor or
 * Quit ends it early, so a caller must re-check its condition and wait again if needed.
 */
#include "platform/qt/qt_event_loop.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>

QtEventLoop::QtEventLoop() { Clock.start(); }

QtEventLoop::~QtEventLoop() {
  for (auto& [id, timer] : Timers) delete timer;
}

std::int64_t QtEventLoop::NowMs() const { return Clock.elapsed(); }

void QtEventLoop::Post(Handler message) {
  Pending.push_back(std::move(message));
  // One queued call serves a burst: three posts in a row give one drain that runs all three in
  // order.
  if (!DrainQueued) {
    DrainQueued = true;
    QMetaObject::invokeMethod(this, [this] { DrainPosted(); }, Qt::QueuedConnection);
  }
  WakeWaits();
}

EventLoop::TimerId QtEventLoop::ScheduleAt(std::int64_t dueMs, Handler message) {
  const TimerId id = NextId++;
  auto* timer = new QTimer(this);
  timer->setSingleShot(true);
  // Coarse timers fire up to 5% early; the heartbeat and the waits need their full interval.
  timer->setTimerType(Qt::PreciseTimer);
  connect(timer, &QTimer::timeout, this, [this, id, message = std::move(message)] {
    const auto it = Timers.find(id);
    if (it == Timers.end()) return;
    // Removed before the handler runs, so a Cancel of this id from inside it finds nothing;
    // deleted later because this is the timer's own signal.
    it->second->deleteLater();
    Timers.erase(it);
    Dispatch(message);
    WakeWaits();
  });
  Timers.emplace(id, timer);
  // A due time already past must not give a negative interval: due 900 at time 1000 becomes 0.
  timer->start(static_cast<int>(std::max<std::int64_t>(0, dueMs - NowMs())));
  return id;
}

void QtEventLoop::Cancel(TimerId id) {
  const auto it = Timers.find(id);
  if (it == Timers.end()) return;
  it->second->stop();
  it->second->deleteLater();
  Timers.erase(it);
}

void QtEventLoop::DrainPosted() {
  // Cleared first, so a message posted by a handler queues a fresh drain, which a nested wait
  // inside that handler needs to deliver it.
  DrainQueued = false;
  while (!Pending.empty()) {
    Handler message = std::move(Pending.front());
    Pending.pop_front();
    Dispatch(message);
  }
}

void QtEventLoop::ProcessMessages() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  DrainPosted();
}

void QtEventLoop::WaitUntil(std::int64_t deadlineMs) {
  // Queued messages are work already waiting, and after Quit no new wait may block.
  if (!Pending.empty() || IsClosing) return;
  const std::int64_t remaining = deadlineMs - NowMs();
  if (remaining <= 0) return;
  QEventLoop wait;
  QTimer deadline;
  deadline.setSingleShot(true);
  deadline.setTimerType(Qt::PreciseTimer);
  connect(&deadline, &QTimer::timeout, &wait, &QEventLoop::quit);
  deadline.start(static_cast<int>(remaining));
  ActiveWaits.push_back(&wait);
  wait.exec();
  ActiveWaits.erase(std::find(ActiveWaits.begin(), ActiveWaits.end(), &wait));
}

void QtEventLoop::WakeWaits() {
  // Every wait in progress re-checks what it waits for; nested waits each get the news.
  for (QEventLoop* wait : ActiveWaits) wait->quit();
}

void QtEventLoop::Run() {
  // Qt ignores a quit made before exec, so IsClosing remembers an early one.
  if (IsClosing) return;
  QCoreApplication::exec();
}

void QtEventLoop::Quit() {
  IsClosing = true;
  WakeWaits();
  QCoreApplication::quit();
}

void QtEventLoop::Watch(int fd, FdEvents events, ReadyHandler onReady) {
  Notifiers& notifiers = Watched[fd];
  if (notifiers.Reader == nullptr) {
    notifiers.Reader = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    notifiers.Writer = new QSocketNotifier(fd, QSocketNotifier::Write, this);
    connect(notifiers.Reader, &QSocketNotifier::activated, this, [this, fd] { Ready(fd, FdReady{.Readable = true}); });
    connect(notifiers.Writer, &QSocketNotifier::activated, this, [this, fd] { Ready(fd, FdReady{.Writable = true}); });
  }
  // Watching the same descriptor again keeps its notifiers and replaces only the handler and the
  // switches.
  notifiers.OnReady = std::move(onReady);
  notifiers.Reader->setEnabled(events.Read);
  notifiers.Writer->setEnabled(events.Write);
}

void QtEventLoop::Unwatch(int fd) {
  const auto it = Watched.find(fd);
  if (it == Watched.end()) return;
  // Unwatched from inside a notifier's own signal: deleted once Qt is done with it.
  for (QSocketNotifier* notifier : {it->second.Reader, it->second.Writer}) {
    notifier->setEnabled(false);
    notifier->deleteLater();
  }
  Watched.erase(it);
}

void QtEventLoop::Ready(int fd, FdReady ready) {
  const auto it = Watched.find(fd);
  if (it == Watched.end()) return;
  // A copy: the handler may change or end its own watch.
  const ReadyHandler onReady = it->second.OnReady;
  Dispatch([&] { onReady(ready); });
  WakeWaits();
}
