// The time-out of a response wait counted on whole ticks of 55 ms.
#include <gtest/gtest.h>

#include "modem/command_exchange.h"
#include "modem/timing.h"

#include <type_traits>

namespace {

struct TickCase {
  std::int64_t StartMs;
  std::int64_t NowMs;
  int Ticks;
  bool Expired;
};

TEST(TicksExpired, CountsWholeTicksOfTheClock) {
  const TickCase cases[] = {
      {0, 2034, 36, false}, {0, 2035, 36, true},     // started on a tick boundary: the full 2035 ms
      {54, 2034, 36, false}, {54, 2035, 36, true},   // started just before one: 1981 ms
      {55, 2089, 36, false}, {55, 2090, 36, true},
      {1000000, 1000669, 12, false}, {1000000, 1000670, 12, true},
      {54, 54, 0, false}, {54, 55, 0, true},         // zero ticks: the next boundary
      {100, 100, -1, true},
  };
  for (const TickCase& c : cases) {
    EXPECT_EQ(TicksExpired(c.StartMs, c.NowMs, Ticks{c.Ticks}), c.Expired)
        << "start " << c.StartMs << " now " << c.NowMs << " ticks " << c.Ticks;
  }
}

TEST(TicksExpired, EveryWaitLastsMoreThanItsTicksAndAtMostOneTickMore) {
  for (const Ticks wait : {Ticks{0}, CountryQueryTicks, ModelCheckTicks, AnswerTicks, StartCodeTicks, BootEntryTicks}) {
    const int ticks = wait.Count();
    for (std::int64_t start = 0; start < 3 * TickMs; ++start) {
      const std::int64_t deadline = TicksDeadlineMs(start, wait);
      ASSERT_FALSE(TicksExpired(start, deadline - 1, wait)) << start << " " << ticks;
      ASSERT_TRUE(TicksExpired(start, deadline, wait)) << start << " " << ticks;
      ASSERT_GT(deadline - start, TickMs * ticks) << start << " " << ticks;
      ASSERT_LE(deadline - start, TickMs * (ticks + 1)) << start << " " << ticks;
    }
  }
}

// A pause and a response wait's time-out never stand in for each other.
static_assert(!std::is_convertible_v<Ticks, PauseMs> && !std::is_convertible_v<PauseMs, Ticks>);
static_assert(!std::is_constructible_v<PauseMs, Ticks> && !std::is_constructible_v<Ticks, PauseMs>);

}  // namespace
