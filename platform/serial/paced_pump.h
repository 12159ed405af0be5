#pragma once
// Bytes queued for one direction of a line, let out at the line's rate: every step adds the bytes
// the rate allows in that time to a credit, and as many whole bytes as the credit holds leave
// together. Unpaced, the queue leaves whole, after a fixed delay or at once. Both ends of the
// simulated line pace this way: the host's device towards the peer, the virtual modem's answers
// towards the host.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "platform/loop/event_loop.h"

class PacedPump {
 public:
  // 8N1: ten bits on the line for every byte.
  static constexpr double BytesPerSecondAt(int baud) { return static_cast<double>(baud) / 10.0; }

  // stepMs: the line time one paced step lets out. unpacedDelayMs: how long an unpaced queue waits
  // before it leaves; below 0 it leaves inside Add.
  PacedPump(EventLoop& loop, int stepMs, int unpacedDelayMs);
  ~PacedPump();
  PacedPump(const PacedPump&) = delete;
  PacedPump& operator=(const PacedPump&) = delete;

  // Takes each chunk that leaves; false when the line went while it did, which ends this step
  // without OnEmpty.
  std::function<bool(std::string_view chunk)> Sink;
  // Whether the line takes bytes now (clear to send, still open); unset, it always does.
  std::function<bool()> MayGo;
  // The last queued byte has left.
  std::function<void()> OnEmpty;

  void SetPaced(bool paced, double bytesPerSecond);
  void Add(std::string_view bytes);
  // MayGo has turned true again: the queue moves on.
  void Kick();
  // Stops the steps; the queue stays (it never left).
  void Stop();
  // Forgets the queue, the credit and the next step.
  void Drop();
  std::size_t Pending() const { return Queue.size(); }

 private:
  void Step();
  bool Flow() const { return !MayGo || MayGo(); }

  EventLoop& Loop;
  const int StepMs;
  const int UnpacedDelayMs;
  bool Paced = false;
  double Rate = 0;
  double Credit = 0;
  std::string Queue;
  EventLoop::TimerId Timer = 0;
};
