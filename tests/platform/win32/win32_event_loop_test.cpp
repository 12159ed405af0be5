// The contract every message loop keeps, on the Win32 loop, and what only it takes: posts from
// other threads and the window messages of its own thread.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <thread>

#include "platform/win32/win32_event_loop.h"
#include "tests/platform/loop/event_loop_contract.h"
#include "tests/platform/loop/cross_thread_post.h"

namespace {

struct Win32Loop {
  static std::unique_ptr<EventLoop> Make() { return std::make_unique<Win32EventLoop>(); }
  static constexpr bool RealTime = true;
};

TEST(Win32Loop, APostFromAnotherThreadEndsTheWaitAndRunsOnTheLoopsThread) {
  Win32EventLoop loop;
  ExpectAPostFromAnotherThreadEndsTheWait(loop);
}

TEST(Win32Loop, AQuitFromAnotherThreadEndsTheRun) {
  Win32EventLoop loop;
  bool never = false;
  loop.ScheduleAt(loop.NowMs() + 60000, [&] { never = true; });
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    loop.QuitFromSignal();
  });
  loop.Run();
  stopper.join();
  EXPECT_TRUE(loop.Closing());
  EXPECT_FALSE(never);
}

// A thread message stands in for the window's: it is delivered while the loop sleeps, and
// WM_QUIT closes the loop as the system's own loop would end.
TEST(Win32Loop, ThreadMessagesAreDeliveredAndQuitEndsTheRun) {
  Win32EventLoop loop;
  const DWORD thread = GetCurrentThreadId();
  MSG peek;
  PeekMessageW(&peek, nullptr, 0, 0, PM_NOREMOVE);  // gives the thread its message queue
  std::thread poster([thread] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    PostThreadMessageW(thread, WM_QUIT, 0, 0);
  });
  const std::int64_t started = loop.NowMs();
  loop.Run();
  poster.join();
  EXPECT_TRUE(loop.Closing());
  EXPECT_LT(loop.NowMs() - started, 60000);
}

}  // namespace

INSTANTIATE_TYPED_TEST_SUITE_P(EventLoopContractOnWin32, EventLoopContract, Win32Loop);
