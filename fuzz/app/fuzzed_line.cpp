/*
 * Sits between the host and a virtual modem. Host bytes pass through FromHost, which counts down
 * armed events first; the modem's replies come back through Answer, where an input byte picks
 * their fate before Send hands them on. Delayed actions remember Generation, which changes on both
 * open and close, so none acts on a later connection.
 */
#include "fuzz/app/fuzzed_line.h"

#include <utility>

FuzzedLine::FuzzedLine(EventLoop& loop, FuzzInput& input, const VirtualModemOptions& options)
    : Loop(loop), Input(input), Inner(loop, options) {
  Inner.ToHost = [this](std::string_view bytes) { Answer(bytes); };
  Inner.SetClearToSend = [this](bool clear) {
    if (SetClearToSend) SetClearToSend(clear);
  };
  Inner.DropLine = [this](const std::string& why) {
    if (DropLine) DropLine(why);
  };
}

void FuzzedLine::LineOpened() {
  ++Generation;
  Inner.LineOpened();
}

void FuzzedLine::LineClosed() {
  ++Generation;
  Inner.LineClosed();
}

void FuzzedLine::FromHost(std::string_view bytes) {
  const auto count = static_cast<long long>(bytes.size());
  // An event fires on the byte past its count: armed at 64, a 60-byte write leaves 4 and 5 more
  // give -1.
  if (HoldIn >= 0 && (HoldIn -= count) < 0) HoldCts(HoldMs);
  if (HangUpIn >= 0 && (HangUpIn -= count) < 0) {
    HangUp();
    return;
  }
  Inner.FromHost(bytes);
}

void FuzzedLine::Answer(std::string_view bytes) {
  const std::string answer(bytes);
  switch (Input.Byte()) {
    case Swallow: return;
    case Replace: Send(Input.Bytes(Input.Byte() % 48)); return;
    case Garbage: Send(Input.Bytes(Input.Byte() % 16) + answer); return;
    case Late: SendAt(Loop.NowMs() + 100 * static_cast<std::int64_t>(Input.Byte()), answer); return;
    case HangUpNow: HangUp(); return;
    case HoldCtsNow: HoldCts(50 * static_cast<std::int64_t>(Input.Byte())); break;
    // Modulo size + 1 lets a 6-byte answer keep 0 to 6 bytes and avoids dividing by zero on an
    // empty one.
    case Cut: Send(answer.substr(0, Input.Byte() % (answer.size() + 1))); return;
    // Cases that break still reach the Send below, which makes the second copy here.
    case Twice: Send(answer); break;
    case Error: Send("\r\nERROR\r\n"); return;
    case HangUpLater: HangUpIn = 64 * static_cast<long long>(Input.Byte()); break;
    case HoldCtsLater:
      HoldIn = 64 * static_cast<long long>(Input.Byte());
      HoldMs = 50 * static_cast<std::int64_t>(Input.Byte());
      break;
    default: break;
  }
  Send(answer);
}

void FuzzedLine::Send(const std::string& bytes) {
  if (ToHost && !bytes.empty()) ToHost(bytes);
}

void FuzzedLine::SendAt(std::int64_t dueMs, std::string bytes) {
  Loop.ScheduleAt(dueMs, [this, generation = Generation, bytes = std::move(bytes)] {
    if (generation == Generation) Send(bytes);
  });
}

void FuzzedLine::HoldCts(std::int64_t ms) {
  // Starting a hold now also cancels one armed for later.
  HoldIn = -1;
  if (!SetClearToSend) return;
  SetClearToSend(false);
  Loop.ScheduleAt(Loop.NowMs() + ms, [this, generation = Generation] {
    if (generation == Generation && SetClearToSend) SetClearToSend(true);
  });
}

void FuzzedLine::HangUp() {
  HangUpIn = -1;
  if (DropLine) DropLine("line dropped");
}
