#pragma once
// Talking to a modem: selecting its port, sending a command, pausing while the window stays alive,
// and waiting for one of several expected answers.
#include <cstdint>
#include <string>
#include <string_view>

#include "modem/timing.h"
#include "platform/loop/event_loop.h"
#include "platform/serial/com_port.h"

class FlashSession;

// Pauses while the window's messages keep running; sleeps between them. A pause of 0 returns at
// once without running any. A pause also ends when the program is closing, since the loop can no
// longer sleep and nothing is left to wait for.
void Delay(EventLoop& loop, PauseMs pause);

// Selects COMn (1 to 4); any other number raises ERangeError.
void SelectPort(ComPort& port, int n);

// Writes the bytes unchanged; a closed port is opened first. Errors of opening or writing pass on.
void SendText(ComPort& port, std::string_view text);

// The tick arithmetic of a response wait: a tick is TickMs of the clock, counted on whole ticks.
// A wait started at startMs has expired at nowMs once the tick count exceeds the starting one
// plus ticks, so it lasts more than TickMs * ticks and at most TickMs * (ticks + 1) ms.
constexpr std::int64_t TickOf(std::int64_t ms) { return ms >= 0 ? ms / TickMs : -((-ms + TickMs - 1) / TickMs); }
constexpr bool TicksExpired(std::int64_t startMs, std::int64_t nowMs, Ticks ticks) {
  return TickOf(nowMs) > TickOf(startMs) + ticks.Count();
}
// The first millisecond at which a wait started at startMs has expired.
constexpr std::int64_t TicksDeadlineMs(std::int64_t startMs, Ticks ticks) {
  return (TickOf(startMs) + ticks.Count() + 1) * TickMs;
}

// Reads and consumes received characters, oldest first, until one alternative of the response
// set has arrived (returns its number, the lowest on a tie) or ticks have run out (returns 0).
// An empty set returns 0 at once; a closing program ends the wait with 0. Characters after the
// matching one stay for the next wait. The port's trigger events are held back meanwhile.
// heard, when given, gets every character the wait consumed.
int WaitForResponseSet(EventLoop& loop, ComPort& port, std::string_view set, Ticks ticks,
                       std::string* heard = nullptr);
int WaitForResponseSet(FlashSession& session, std::string_view set, Ticks ticks, std::string* heard = nullptr);
// The same wait, its number read as the answer set's alternatives (see modem_commands.h).
template <typename Answer>
Answer WaitForAnswer(FlashSession& session, std::string_view set, Ticks ticks, std::string* heard = nullptr) {
  return static_cast<Answer>(WaitForResponseSet(session, set, ticks, heard));
}
// Reads what has been received so far, without waiting, up to and including the first alternative
// of the set found in it; returns its number, 0 when none is there (everything is read then).
int TakeReceived(ComPort& port, std::string_view set);
// On a session, a run asked to stop (or a closing program) ends the step instead: these raise the
// silent EAbort before sending or once the pause or the wait is over, so no step goes on to talk
// to the modem after its run was let go.
void Delay(FlashSession& session, PauseMs pause);
void SendText(FlashSession& session, std::string_view text);
