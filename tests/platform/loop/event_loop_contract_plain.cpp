// The contracts on the loops without a window system: the virtual clock and the poll loop, and
// what the poll loop takes from other threads and from signal handlers.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "platform/loop/sim_event_loop.h"
#include "platform/posix/poll_event_loop.h"
#include "tests/platform/loop/event_loop_contract.h"
#include "tests/platform/loop/cross_thread_post.h"
#include "tests/platform/loop/fd_watcher_contract.h"

namespace {

// With RealTime false, the contract's idle wait must end exactly at its deadline: a wait of 300 ms
// from 1000 has to read 1300, not later.
struct VirtualClockLoop {
  static std::unique_ptr<EventLoop> Make() { return std::make_unique<SimEventLoop>(); }
  static constexpr bool RealTime = false;
};

// Serves both suites: the descriptor fixture stores a pointer to the Loop type named here, while
// the loop fixture converts the result of Make to a pointer to EventLoop.
struct PollLoop {
  using Loop = PollEventLoop;
  static std::unique_ptr<PollEventLoop> Make() { return std::make_unique<PollEventLoop>(); }
  static constexpr bool RealTime = true;
};

TEST(PollLoop, APostFromAnotherThreadEndsTheWaitAndRunsOnTheLoopsThread) {
  PollEventLoop loop;
  ExpectAPostFromAnotherThreadEndsTheWait(loop);
}

// A signal handler receives only the signal number, so the loop is reached through this pointer,
// which must be set before the handler is installed.
PollEventLoop* Signalled = nullptr;

extern "C" void QuitOnSignal(int) { Signalled->QuitFromSignal(); }

TEST(PollLoop, ASignalHandlerEndsTheRun) {
  PollEventLoop loop;
  Signalled = &loop;
  struct sigaction action {}, before {};
  action.sa_handler = QuitOnSignal;
  sigemptyset(&action.sa_mask);
  ASSERT_EQ(::sigaction(SIGUSR1, &action, &before), 0);
  bool never = false;
  // Due at 60000 ms against a signal at about 30 ms, so the flag stays false only if Run returns
  // without waiting for this timer.
  loop.ScheduleAt(loop.NowMs() + 60000, [&] { never = true; });
  // The signal goes to the whole process, so the handler may run on either thread.
  std::thread signaller([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    ::kill(::getpid(), SIGUSR1);
  });
  loop.Run();
  signaller.join();
  ::sigaction(SIGUSR1, &before, nullptr);
  EXPECT_TRUE(loop.Closing());
  EXPECT_FALSE(never);
}

}  // namespace

INSTANTIATE_TYPED_TEST_SUITE_P(EventLoopContractOnVirtualClock, EventLoopContract, VirtualClockLoop);
INSTANTIATE_TYPED_TEST_SUITE_P(EventLoopContractOnPoll, EventLoopContract, PollLoop);
INSTANTIATE_TYPED_TEST_SUITE_P(FdWatcherContractOnPoll, FdWatcherContract, PollLoop);
