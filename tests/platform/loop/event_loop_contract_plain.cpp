// The contract on the loops without a window system: the virtual clock and the simulator's poll loop.
#include "platform/loop/sim_event_loop.h"
#include "tests/platform/loop/event_loop_contract.h"
#include "tools/modem_sim/poll_event_loop.h"

namespace {

struct VirtualClockLoop {
  static std::unique_ptr<EventLoop> Make() { return std::make_unique<SimEventLoop>(); }
  static constexpr bool RealTime = false;
};

struct PollLoop {
  static std::unique_ptr<EventLoop> Make() { return std::make_unique<PollEventLoop>(); }
  static constexpr bool RealTime = true;
};

}  // namespace

INSTANTIATE_TYPED_TEST_SUITE_P(VirtualClock, EventLoopContract, VirtualClockLoop);
INSTANTIATE_TYPED_TEST_SUITE_P(Poll, EventLoopContract, PollLoop);
