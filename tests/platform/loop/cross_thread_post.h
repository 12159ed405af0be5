#pragma once
// What every real-time loop owes a post from another thread: the wait it sleeps in ends, and the
// message runs on the loop's own thread.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>

template <typename Loop>
void ExpectAPostFromAnotherThreadEndsTheWait(Loop& loop) {
  const std::thread::id loopThread = std::this_thread::get_id();
  bool ran = false;
  std::thread poster([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    loop.PostFromAnyThread([&] {
      EXPECT_EQ(std::this_thread::get_id(), loopThread);
      ran = true;
    });
  });
  const std::int64_t deadline = loop.NowMs() + 60000;
  while (!ran && loop.NowMs() < deadline) {
    loop.WaitUntil(deadline);
    loop.ProcessMessages();
  }
  poster.join();
  EXPECT_TRUE(ran);
  EXPECT_LT(loop.NowMs(), deadline) << "the wait slept through the post";
}
