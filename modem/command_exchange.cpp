#include "modem/command_exchange.h"

#include <algorithm>

#include "modem/response_set.h"
#include "platform/exceptions.h"
#include "session/flash_session.h"

static_assert(TickOf(54) == 0 && TickOf(55) == 1 && TickOf(-1) == -1);

void Delay(EventLoop& loop, PauseMs pause) {
  const std::int64_t ms = pause.Count();
  // Counted in a wide integer: one long pass through the messages cannot overflow it.
  std::int64_t elapsed = 0;
  std::int64_t last = loop.NowMs();
  while (elapsed < ms && !loop.Closing()) {
    loop.WaitUntil(last + (ms - elapsed));
    const std::int64_t now = loop.NowMs();
    elapsed += std::max<std::int64_t>(0, now - last);
    last = now;
    loop.ProcessMessages();
  }
}

void SelectPort(ComPort& port, int n) { port.SetComNumber(RangeChecked(n, 1, 4, "port number")); }

void SendText(ComPort& port, std::string_view text) { port.PutString(text); }

namespace {

// Holds the port's trigger events back for as long as it lives, so the debug echo cannot take
// characters a wait is looking for.
class HeldEvents {
 public:
  explicit HeldEvents(ComPort& port) : Port(port) { Port.HoldEvents(); }
  ~HeldEvents() { Port.ReleaseEvents(); }
  HeldEvents(const HeldEvents&) = delete;
  HeldEvents& operator=(const HeldEvents&) = delete;

 private:
  ComPort& Port;
};

}  // namespace

int WaitForResponseSet(EventLoop& loop, ComPort& port, std::string_view set, Ticks ticks, std::string* heard) {
  if (set.empty()) return 0;
  ResponseSetMatcher matcher(set);
  HeldEvents held(port);
  const std::int64_t startMs = loop.NowMs();
  const std::int64_t deadlineMs = TicksDeadlineMs(startMs, ticks);
  for (;;) {
    while (port.InBuffUsed() > 0) {
      const char c = port.GetChar();
      if (heard != nullptr) heard->push_back(c);
      if (const int number = matcher.Feed(c); number != 0) return number;
    }
    if (TicksExpired(startMs, loop.NowMs(), ticks) || loop.Closing()) return 0;
    loop.ProcessMessages();
    if (port.InBuffUsed() == 0 && !loop.Closing()) loop.WaitUntil(deadlineMs);
  }
}

int TakeReceived(ComPort& port, std::string_view set) {
  if (set.empty()) return 0;
  ResponseSetMatcher matcher(set);
  while (port.InBuffUsed() > 0) {
    if (const int number = matcher.Feed(port.GetChar()); number != 0) return number;
  }
  return 0;
}

namespace {

// A run that was told to stop (or a program that is closing) goes no further: the step that was
// waiting ends where it is, silently, and nothing more reaches the modem.
void EndIfStopped(FlashSession& session) {
  if (session.StopRequested || session.Loop.Closing()) throw EAbort();
}

}  // namespace

int WaitForResponseSet(FlashSession& session, std::string_view set, Ticks ticks, std::string* heard) {
  EndIfStopped(session);
  const int number = WaitForResponseSet(session.Loop, session.Port, set, ticks, heard);
  if (number == 0) EndIfStopped(session);
  return number;
}

void Delay(FlashSession& session, PauseMs pause) {
  EndIfStopped(session);
  Delay(session.Loop, pause);
  EndIfStopped(session);
}

void SendText(FlashSession& session, std::string_view text) {
  EndIfStopped(session);
  SendText(session.Port, text);
}
