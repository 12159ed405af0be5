// Pausing and waiting for answers on the virtual clock, against a scripted far end.
#include "modem/command_exchange.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "modem/timing.h"
#include "platform/exceptions.h"
#include "platform/loop/sim_event_loop.h"
#include "platform/serial/com_port.h"
#include "platform/serial/sim_serial.h"
#include "tests/modem/scripted_peer.h"

namespace {

// AfterMs counts from the moment the test schedules it. The clock does not move between scheduling
// and the wait, so it also counts from the start of the wait.
struct Arrival {
  std::int64_t AfterMs;
  std::string Bytes;
};

// One wait in full: what is buffered, what arrives when, the '^'-separated alternatives, and the
// expected outcome. Result is the 1-based position of the alternative that matched, 0 for none.
struct WaitCase {
  const char* Name;
  std::string Before;  // already in the receive buffer when the wait begins
  std::vector<Arrival> Arrivals;
  std::string Set;
  Ticks Wait;
  int Result;
  std::int64_t ElapsedMs;  // -1: the time-out's own bounds are checked instead
  std::string Left;        // what the next wait will find
};

void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.Name; }

// A port on COM1, already open, with the scripted line at its far end.
class ExchangeFixture {
 public:
  ExchangeFixture() {
    // Exact figures such as 5 ms or 300 ms in the table hold only if the simulated line adds no
    // delay of its own.
    Devices.LatencyMs = 0;
    Devices.Attach(1, Line);
    Port.SetOpen(true);
  }

  // A send with zero delay is due at once, so a single message pass moves the bytes into the
  // receive buffer before the caller's wait begins.
  void Receive(const std::string& bytes) {
    Line.SendLater(0, bytes);
    Loop.ProcessMessages();
  }
  // Reading consumes, so this can be checked only once per wait: a second call would return an
  // empty string.
  std::string Drain() {
    std::string left;
    while (Port.InBuffUsed() > 0) left += Port.GetChar();
    return left;
  }

  // Declaration order is construction order. The devices, line and port take a reference to the
  // loop, so the loop has to come first and is destroyed last.
  SimEventLoop Loop;
  SimSerialDeviceFactory Devices{Loop};
  ScriptedPeer Line{Loop};
  ComPort Port{Loop, Devices};
};

class WaitTest : public ::testing::TestWithParam<WaitCase> {};

TEST_P(WaitTest, ReturnsTheAlternativeReceived) {
  const WaitCase& c = GetParam();
  ExchangeFixture rig;
  // Done before the start time is read, so buffered text counts as present from millisecond 0 of
  // the wait.
  if (!c.Before.empty()) rig.Receive(c.Before);
  for (const Arrival& a : c.Arrivals) rig.Line.SendLater(a.AfterMs, a.Bytes);
  const std::int64_t start = rig.Loop.NowMs();
  EXPECT_EQ(WaitForResponseSet(rig.Loop, rig.Port, c.Set, c.Wait), c.Result);
  const std::int64_t elapsed = rig.Loop.NowMs() - start;
  if (c.ElapsedMs >= 0) {
    EXPECT_EQ(elapsed, c.ElapsedMs);
  } else {
    // The wait ends on a tick boundary, and the tick it starts in is usually partly over. A wait
    // of n ticks therefore lasts more than n tick lengths and at most n + 1.
    EXPECT_GT(elapsed, TickMs * c.Wait.Count());
    EXPECT_LE(elapsed, TickMs * (c.Wait.Count() + 1));
  }
  EXPECT_EQ(rig.Drain(), c.Left);
}

// Matching ignores case and goes character by character, so "AT\r\r\nok" gives 1 for "OK" and
// nothing is left. An empty alternative never matches but keeps its number, which makes "Boot>"
// number 2 in "^Boot>". When two alternatives end on the same character, as "Starting Modem Code"
// and "Code" do, the lower number wins. Text behind the match stays buffered for the next wait,
// while text that matches nothing is used up by the time-out. An empty set returns 0 without
// reading.
INSTANTIATE_TEST_SUITE_P(
    Answers, WaitTest,
    ::testing::Values(
        WaitCase{"EchoThenLowerCaseOk", "", {{5, "AT\r\r\nok"}}, "OK^Boot>", AnswerTicks, 1, 5, ""},
        WaitCase{"CorruptInAnyCase", "", {{40, "\r\ncoRRUPT\r\n"}}, "Starting Modem Code^Corrupt^Missing",
                 StartCodeTicks, 2, 40, "\r\n"},
        WaitCase{"EmptyFirstAlternative", "", {{5, "\r\nBoot>"}}, "^Boot>", AnswerTicks, 2, 5, ""},
        WaitCase{"TrailingCaretLeavesOnlyError", "", {{5, "\r\nSTRATA\r\n"}}, "ERROR^", ModelCheckTicks, 0,
                 -1, ""},
        WaitCase{"TailTieLowestNumber", "", {{5, "Starting Modem Code\r\n"}}, "Starting Modem Code^Code",
                 StartCodeTicks, 1, 5, "\r\n"},
        WaitCase{"AnswerInPieces", "", {{5, "\r\nProg"}, {300, " HEX\r\n"}}, "ERROR^Prog HEX", AnswerTicks, 2,
                 300, "\r\n"},
        WaitCase{"OldestCharactersFirst", "OK\r\n", {{5, "Boot>"}}, "Boot>^OK", AnswerTicks, 2, 0, "\r\n"},
        WaitCase{"RestOfTheBufferStays", "", {{5, "OK\r\nBoot>\r\n"}}, "OK", AnswerTicks, 1, 5, "\r\nBoot>\r\n"},
        WaitCase{"SilenceRunsOut", "", {}, "OK", CountryQueryTicks, 0, -1, ""},
        WaitCase{"OtherAnswersAreConsumed", "", {{5, "\r\nERROR\r\n"}}, "022", CountryQueryTicks, 0, -1, ""},
        WaitCase{"EmptySetReturnsAtOnce", "OK", {}, "", AnswerTicks, 0, 0, "OK"}),
    [](const auto& info) { return std::string(info.param.Name); });

// The first wait gives up before 1000 ms. The second "SendLater" counts from that later moment, so
// "Boot>" is due after 1000 ms plus the time-out, and the second wait meets the stale "OK" first.
// It returns 2, at exactly 1000 ms.
TEST(WaitForResponseSet, ALateAnswerIsFoundFirstByTheNextWait) {
  ExchangeFixture rig;
  const std::int64_t start = rig.Loop.NowMs();
  rig.Line.SendLater(1000, "\r\nOK\r\n");
  EXPECT_EQ(WaitForResponseSet(rig.Loop, rig.Port, "OK", CountryQueryTicks), 0);
  EXPECT_LT(rig.Loop.NowMs() - start, 1000);
  // The next command's answer comes after the late one; the wait takes whatever comes first.
  rig.Line.SendLater(1200, "\r\nBoot>\r\n");
  EXPECT_EQ(WaitForResponseSet(rig.Loop, rig.Port, "Boot>^OK", AnswerTicks), 2);
  EXPECT_EQ(rig.Loop.NowMs() - start, 1000);
}

// The parameter is how many milliseconds into a tick the wait starts.
class TimeoutBounds : public ::testing::TestWithParam<std::int64_t> {};

TEST_P(TimeoutBounds, ThirtySixTicksLastMoreThan1980AndAtMost2035Ms) {
  const std::int64_t phase = GetParam();
  // A whole number of ticks plus the phase, so the clock stands exactly that far past a tick
  // boundary.
  SimEventLoop loop(TickMs * 20000 + phase);
  SimSerialDeviceFactory devices(loop);
  devices.AttachNothing(1);
  ComPort port(loop, devices);
  const std::int64_t start = loop.NowMs();
  const std::uint64_t waitsBefore = loop.WaitsMade();
  EXPECT_EQ(WaitForResponseSet(loop, port, "OK^Boot>", AnswerTicks), 0);
  const std::int64_t elapsed = loop.NowMs() - start;
  EXPECT_GT(elapsed, 1980);
  EXPECT_LE(elapsed, 2035);
  // With 55 ms ticks the deadline is the 37th boundary after the one the wait started on, 37 * 55
  // = 2035 ms from it. Phase 0 waits 2035 ms and phase 54 waits 1981 ms.
  EXPECT_EQ(elapsed, 2035 - phase);
  // It slept until the deadline rather than looking again every millisecond.
  EXPECT_LE(loop.WaitsMade() - waitsBefore, 3u);
}

INSTANTIATE_TEST_SUITE_P(StartPhases, TimeoutBounds, ::testing::Values(0, 1, 27, 54));

// Closing at 100 ms beats the answer due at 200 ms. The result is 0 as for a time-out, so a caller
// cannot tell the two apart from the number alone.
TEST(WaitForResponseSet, EndsWithZeroWhenTheProgramCloses) {
  ExchangeFixture rig;
  const std::int64_t start = rig.Loop.NowMs();
  rig.Loop.ScheduleAt(start + 100, [&] { rig.Loop.Quit(); });
  rig.Line.SendLater(200, "OK");
  EXPECT_EQ(WaitForResponseSet(rig.Loop, rig.Port, "OK", BootEntryTicks), 0);
  EXPECT_EQ(rig.Loop.NowMs() - start, 100);
}

// If the handler ran during the wait it could take characters the wait still has to match. Both
// arrivals fall inside the wait, yet the count stays 0 until the next message pass.
TEST(WaitForResponseSet, HoldsTheTriggerEventsBackUntilItEnds) {
  ExchangeFixture rig;
  int availEvents = 0;
  rig.Port.OnTriggerAvail = [&](std::size_t) { ++availEvents; };
  rig.Line.SendLater(5, "xx");
  rig.Line.SendLater(10, "OK\r\n");
  EXPECT_EQ(WaitForResponseSet(rig.Loop, rig.Port, "OK", AnswerTicks), 1);
  EXPECT_EQ(availEvents, 0);
  rig.Loop.ProcessMessages();
  EXPECT_GE(availEvents, 1);  // the "\r\n" left over is announced now
  // The wait consumed "xx" and "OK", and this handler only counts, so the two line-end characters
  // are still there.
  EXPECT_EQ(rig.Port.InBuffUsed(), 2u);
  // Released for good: data after the wait is announced as it comes.
  availEvents = 0;
  rig.Receive("more");
  EXPECT_EQ(availEvents, 1);
}

// The posted message is ready to run, which makes it a real check that a zero pause never enters
// the message loop.
TEST(Delay, ZeroReturnsAtOnceWithoutRunningMessages) {
  SimEventLoop loop;
  bool ran = false;
  loop.Post([&] { ran = true; });
  const std::int64_t start = loop.NowMs();
  Delay(loop, PauseMs{0});
  EXPECT_FALSE(ran);
  EXPECT_EQ(loop.NowMs(), start);
}

// Messages run at their own times inside the pause, at 0 and 120 ms. The limit on waits shows that
// the pause sleeps between them and does not poll.
TEST(Delay, SleepsTheWholePauseAndKeepsMessagesRunning) {
  SimEventLoop loop;
  const std::int64_t start = loop.NowMs();
  std::vector<std::int64_t> ranAt;
  loop.Post([&] { ranAt.push_back(loop.NowMs() - start); });
  loop.ScheduleAt(start + 120, [&] { ranAt.push_back(loop.NowMs() - start); });
  const std::uint64_t waitsBefore = loop.WaitsMade();
  Delay(loop, PauseMs{500});
  EXPECT_EQ(loop.NowMs() - start, 500);
  EXPECT_EQ(ranAt, (std::vector<std::int64_t>{0, 120}));
  EXPECT_LE(loop.WaitsMade() - waitsBefore, 4u);
}

TEST(Delay, ALongMessagePassCountsTowardsThePause) {
  SimEventLoop loop;
  const std::int64_t start = loop.NowMs();
  // A handler that keeps the loop busy for 700 ms (a modal box, say).
  loop.ScheduleAt(start + 100, [&] { loop.WaitUntil(loop.NowMs() + 700); });
  Delay(loop, PauseMs{500});
  EXPECT_EQ(loop.NowMs() - start, 800);
}

// Without this, a minute-long pause would hold up the end of the program.
TEST(Delay, EndsWhenTheProgramCloses) {
  SimEventLoop loop;
  const std::int64_t start = loop.NowMs();
  loop.ScheduleAt(start + 100, [&] { loop.Quit(); });
  Delay(loop, PauseMs{60000});
  EXPECT_EQ(loop.NowMs() - start, 100);
}

TEST(SendText, WritesTheBytesUnchangedAndOpensAClosedPort) {
  SimEventLoop loop;
  SimSerialDeviceFactory devices(loop);
  devices.AttachNothing(2);
  ComPort port(loop, devices);
  SelectPort(port, 2);
  ASSERT_FALSE(port.Open());
  SendText(port, "ATY");
  SendText(port, "\b");
  // The explicit length of 6 is needed because the literal contains a zero byte, where a plain C
  // string would end. With "ATY" and the backspace that makes the 10 bytes compared below.
  SendText(port, std::string("Y14\r\0\xFF", 6));
  EXPECT_TRUE(port.Open());
  EXPECT_EQ(devices.Written(2), std::string("ATY\bY14\r\0\xFF", 10));
}

// 0 and 5 are the nearest values outside the range; 4 is the highest one accepted.
TEST(SelectPort, OnlyComOneToFour) {
  SimEventLoop loop;
  SimSerialDeviceFactory devices(loop);
  ComPort port(loop, devices);
  EXPECT_THROW(SelectPort(port, 0), ERangeError);
  EXPECT_THROW(SelectPort(port, 5), ERangeError);
  SelectPort(port, 4);
  EXPECT_EQ(port.ComNumber(), 4);
}

}  // namespace
