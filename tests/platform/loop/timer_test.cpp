// The form timer on the virtual clock, and what the loop does with an error escaping a tick.
#include "platform/loop/timer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/exceptions.h"
#include "platform/loop/sim_event_loop.h"

namespace {

class TimerTest : public ::testing::Test {
 protected:
  TimerTest() {
    Timer.OnTimer = [this] { Ticks.push_back(Loop.NowMs() - Start); };
  }
  SimEventLoop Loop;
  const std::int64_t Start = Loop.NowMs();
  TTimer Timer{Loop, 200, false};
  std::vector<std::int64_t> Ticks;
};

TEST_F(TimerTest, SwitchingOnRestartsTheInterval) {
  Timer.SetEnabled(true);
  Loop.RunFor(450);
  EXPECT_EQ(Ticks, (std::vector<std::int64_t>{200, 400}));
  // Off at 450 and on again at 500: the next tick is a whole interval later, not at 600.
  Timer.SetEnabled(false);
  Loop.RunFor(50);
  Timer.SetEnabled(true);
  Loop.RunFor(250);
  EXPECT_EQ(Ticks, (std::vector<std::int64_t>{200, 400, 700}));
  // Switching on while on changes nothing.
  Loop.RunFor(100);  // now 850
  Timer.SetEnabled(true);
  Loop.RunFor(100);
  EXPECT_EQ(Ticks.back(), 900);
}

TEST_F(TimerTest, NewIntervalRestartsARunningTimer) {
  Timer.SetEnabled(true);
  Loop.RunFor(150);
  Timer.SetInterval(100);
  Loop.RunFor(210);
  EXPECT_EQ(Ticks, (std::vector<std::int64_t>{250, 350}));
}

// The sequencer's steps switch the timer off first and on again last, so the next step runs one
// interval after the step ended, however long it took.
TEST_F(TimerTest, AStepThatSwitchesOffAndOnIsFollowedAfterAWholeInterval) {
  Timer.OnTimer = [this] {
    Ticks.push_back(Loop.NowMs() - Start);
    Timer.SetEnabled(false);
    Loop.RunFor(130);  // a wait inside the step
    Timer.SetEnabled(true);
  };
  Timer.SetEnabled(true);
  Loop.RunFor(700);
  EXPECT_EQ(Ticks, (std::vector<std::int64_t>{200, 530}));
}

TEST_F(TimerTest, ErrorInATickGoesToTheErrorBoxAndTheLoopGoesOn) {
  std::vector<std::string> boxes;
  Loop.ErrorBox = [&](const std::string& text) { boxes.push_back(text); };
  int calls = 0;
  Timer.OnTimer = [&] {
    ++calls;
    Timer.SetEnabled(false);  // as a step does before its work
    if (calls == 1) throw EInOutError(2, "File not found");
    if (calls == 2) throw EAbort();
  };
  Timer.SetEnabled(true);
  Loop.RunFor(250);
  EXPECT_EQ(boxes, std::vector<std::string>{"File not found"});
  // The step stopped with its timer off: nothing more happens until someone switches it on.
  Loop.RunFor(1000);
  EXPECT_EQ(calls, 1);
  bool posted = false;
  Loop.Post([&] { posted = true; });
  Loop.ProcessMessages();
  EXPECT_TRUE(posted);
  Timer.SetEnabled(true);
  Loop.RunFor(250);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(boxes.size(), 1u) << "the silent abort showed a box";
}

// A click handled at the very moment a tick falls due switches the timer off and on again: the
// tick that was due must not run, and the timer must not end up armed twice.
TEST_F(TimerTest, OffAndOnWhileATickIsDueGivesOneTickPerInterval) {
  // Scheduled before the timer is armed, so it runs first when both fall due.
  Loop.ScheduleAt(Start + 200, [this] {
    Timer.SetEnabled(false);
    Timer.SetEnabled(true);
  });
  Timer.SetEnabled(true);
  Loop.RunFor(1000);
  EXPECT_EQ(Ticks, (std::vector<std::int64_t>{400, 600, 800, 1000}));
}

TEST(SimEventLoopTest, CancelStopsAMessageThatIsAlreadyDue) {
  SimEventLoop loop;
  bool ran = false;
  EventLoop::TimerId second = 0;
  loop.ScheduleAt(loop.NowMs() + 10, [&] { loop.Cancel(second); });
  second = loop.ScheduleAt(loop.NowMs() + 10, [&] { ran = true; });
  loop.RunFor(20);
  EXPECT_FALSE(ran);
}

TEST(SimEventLoopTest, WaitingJumpsTheClockWithoutSpinning) {
  SimEventLoop loop;
  const std::int64_t start = loop.NowMs();
  bool due = false;
  loop.ScheduleAt(start + 5000, [&] { due = true; });
  loop.WaitUntil(start + 60000);
  EXPECT_EQ(loop.NowMs(), start + 5000);
  EXPECT_FALSE(due);  // waking is not running
  loop.ProcessMessages();
  EXPECT_TRUE(due);
  loop.WaitUntil(start + 6000);
  EXPECT_EQ(loop.NowMs(), start + 6000);
  EXPECT_EQ(loop.WaitsMade(), 2u);
}

}  // namespace
