/*
 * Moves queued bytes to Sink from a loop timer or, unpaced with a negative delay, at once. Step
 * sends what is due and calls Kick again while bytes remain. A step that finds MayGo false arms no
 * timer, so the owner must call Kick once it turns true.
 */
#include "platform/serial/paced_pump.h"

#include <algorithm>
#include <cmath>

PacedPump::PacedPump(EventLoop& loop, int stepMs, int unpacedDelayMs)
    : Loop(loop), StepMs(stepMs), UnpacedDelayMs(unpacedDelayMs) {}

PacedPump::~PacedPump() { Stop(); }

void PacedPump::SetPaced(bool paced, double bytesPerSecond) {
  Paced = paced;
  Rate = bytesPerSecond;
}

void PacedPump::Add(std::string_view bytes) {
  Queue.append(bytes);
  Kick();
}

void PacedPump::Kick() {
  if (Queue.empty() || !Flow()) return;
  if (!Paced && UnpacedDelayMs < 0) {
    // At once, whether or not a step of an earlier pace is still to come.
    Step();
    return;
  }
  if (Timer != 0) return;
  const int delay = Paced ? StepMs : UnpacedDelayMs;
  Timer = Loop.ScheduleAt(Loop.NowMs() + delay, [this] {
    Timer = 0;
    Step();
  });
}

void PacedPump::Stop() {
  if (Timer != 0) Loop.Cancel(Timer);
  Timer = 0;
}

void PacedPump::Drop() {
  Queue.clear();
  Credit = 0;
  Stop();
}

void PacedPump::Step() {
  if (!Flow()) return;
  std::size_t n = Queue.size();
  if (Paced) {
    // At 1200 baud Rate is 120, so a 10 ms step adds 1.2: one byte leaves and 0.2 carries over.
    Credit += Rate * StepMs / 1000.0;
    n = std::min(n, static_cast<std::size_t>(std::floor(Credit)));
    Credit -= static_cast<double>(n);
  }
  const std::string chunk = Queue.substr(0, n);
  Queue.erase(0, n);
  if (!chunk.empty() && Sink && !Sink(chunk)) return;
  if (Queue.empty()) {
    Credit = 0;
    if (OnEmpty) OnEmpty();
  } else {
    Kick();
  }
}
