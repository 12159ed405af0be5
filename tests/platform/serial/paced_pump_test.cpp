// The paced output pump both ends of the simulated line send through: the line rate on the virtual
// clock, flow held and resumed, a purge, and the unpaced ways out.
#include "platform/serial/paced_pump.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/loop/sim_event_loop.h"

namespace {

// Runs the pump on the loop's virtual clock, so times can be checked to the millisecond. The
// callbacks note each chunk with its time, count the drains and let a test hold the flow through
// one flag. Call Wire before the first Add, since an unpaced pump may send inside it.
struct PumpFixture : ::testing::Test {
  SimEventLoop Loop;
  std::vector<std::string> Chunks;
  std::vector<std::int64_t> At;
  int Emptied = 0;
  bool Clear = true;

  void Wire(PacedPump& pump) {
    pump.Sink = [this](std::string_view chunk) {
      Chunks.emplace_back(chunk);
      At.push_back(Loop.NowMs());
      return true;
    };
    pump.MayGo = [this] { return Clear; };
    pump.OnEmpty = [this] { ++Emptied; };
  }
  std::string Sent() const {
    std::string all;
    for (const std::string& c : Chunks) all += c;
    return all;
  }
};

TEST_F(PumpFixture, PacedBytesLeaveAtTheLineRateInOrder) {
  PacedPump pump(Loop, 5, 1);
  Wire(pump);
  pump.SetPaced(true, PacedPump::BytesPerSecondAt(115200));
  std::string data;
  // The letters cycle every 26 bytes, which divides neither 57 nor 58, so swapped chunks would
  // show in Sent().
  for (int i = 0; i < 1152; ++i) data += static_cast<char>('A' + i % 26);
  const std::int64_t start = Loop.NowMs();
  pump.Add(data);
  EXPECT_EQ(pump.Pending(), data.size()) << "nothing leaves inside Add when paced";
  Loop.RunUntil([&] { return Emptied > 0; });
  EXPECT_EQ(Sent(), data);
  EXPECT_EQ(Emptied, 1);
  // 11520 bytes a second: 57.6 a step of 5 ms, so 57 or 58 whole bytes, and 1152 bytes take 100 ms
  // of the virtual clock.
  for (std::size_t i = 0; i + 1 < Chunks.size(); ++i) {
    EXPECT_TRUE(Chunks[i].size() == 57 || Chunks[i].size() == 58) << Chunks[i].size();
  }
  // 1152 / 57.6 is 20 steps of 5 ms, the first of them a whole step after Add.
  EXPECT_EQ(At.back() - start, 100);
}

TEST_F(PumpFixture, HeldFlowStopsTheStepsAndLosesNothing) {
  PacedPump pump(Loop, 5, 1);
  Wire(pump);
  pump.SetPaced(true, 11520);
  pump.Add(std::string(200, 'x'));
  // Time for the one step at 5 ms; the hold then falls between two steps.
  Loop.RunFor(6);
  Clear = false;
  const std::size_t before = Sent().size();
  Loop.RunFor(100);
  EXPECT_EQ(Sent().size(), before);
  EXPECT_EQ(pump.Pending(), 200 - before);
  Clear = true;
  // Changing the flag tells the pump nothing by itself; Kick does.
  pump.Kick();
  Loop.RunUntil([&] { return Emptied > 0; });
  EXPECT_EQ(Sent(), std::string(200, 'x'));
}

TEST_F(PumpFixture, DropForgetsTheQueueAndTheNextStep) {
  PacedPump pump(Loop, 5, 1);
  Wire(pump);
  pump.SetPaced(true, 11520);
  pump.Add(std::string(500, 'x'));
  Loop.RunFor(6);
  pump.Drop();
  EXPECT_EQ(pump.Pending(), 0u);
  const std::size_t sent = Sent().size();
  // Twenty steps' time, where the 443 bytes left would need only eight.
  Loop.RunFor(100);
  EXPECT_EQ(Sent().size(), sent);
  EXPECT_EQ(Emptied, 0) << "a purged queue did not drain";
  // The credit went with it: the next byte waits a whole step again.
  pump.Add("y");
  // One millisecond short of a step, so leftover credit would show as an early byte.
  Loop.RunFor(4);
  EXPECT_EQ(Sent().size(), sent);
}

TEST_F(PumpFixture, UnpacedLeavesWholeAfterItsDelayOrAtOnce) {
  PacedPump delayed(Loop, 5, 3);
  Wire(delayed);
  const std::int64_t start = Loop.NowMs();
  delayed.Add("hello");
  // Joins the text still waiting out the 3 ms, so both leave as one chunk.
  delayed.Add(" there");
  EXPECT_TRUE(Chunks.empty());
  Loop.RunUntil([&] { return Emptied > 0; });
  EXPECT_EQ(Chunks, (std::vector<std::string>{"hello there"}));
  EXPECT_EQ(At.back() - start, 3);

  // A delay of -1 sends inside Add, without the loop running.
  PacedPump atOnce(Loop, 2, -1);
  Wire(atOnce);
  atOnce.Add("now");
  EXPECT_EQ(Chunks.back(), "now");
  EXPECT_EQ(atOnce.Pending(), 0u);
}

TEST_F(PumpFixture, ALineThatGoesDuringASendEndsTheStep) {
  PacedPump pump(Loop, 5, 1);
  Wire(pump);
  // Replaces the sink from Wire; false reports the line gone.
  pump.Sink = [this](std::string_view chunk) {
    Chunks.emplace_back(chunk);
    return false;
  };
  pump.SetPaced(true, 11520);
  pump.Add(std::string(200, 'x'));
  // Ten steps' time, though 200 bytes need only four, so a pump that went on would show more
  // chunks.
  Loop.RunFor(50);
  EXPECT_EQ(Chunks.size(), 1u) << "no further step after the line went";
  EXPECT_EQ(Emptied, 0);
}

}  // namespace
