#pragma once
// What every message loop must do, whatever its clock (timers, posted messages, waits that sleep,
// closing): the suite is written once against
// EventLoop and instantiated with a factory per backend. Each file that
// instantiates it includes this header, as typed suites require. A factory is a type with
//   static std::unique_ptr<EventLoop> Make();
//   static constexpr bool RealTime;  // true when waits sleep on the wall clock
#include <gtest/gtest.h>

#include <cerrno>
#include <time.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "platform/exceptions.h"
#include "platform/loop/event_loop.h"

template <typename Factory>
class EventLoopContract : public ::testing::Test {
 protected:
  EventLoopContract() : Loop(Factory::Make()) {}

  // Runs messages and waits until the clock reaches untilMs, as a caller's blocking wait does.
  void PumpUntil(std::int64_t untilMs) {
    while (Loop->NowMs() < untilMs && !Loop->Closing()) {
      Loop->ProcessMessages();
      Loop->WaitUntil(untilMs);
    }
    Loop->ProcessMessages();
  }
  // Runs messages and waits until done() holds; the wait itself has no deadline worth speaking of.
  template <typename Done>
  void PumpUntilDone(Done done) {
    while (!done() && !Loop->Closing()) {
      Loop->ProcessMessages();
      if (!done()) Loop->WaitUntil(Loop->NowMs() + FarMs);
    }
  }

  static constexpr std::int64_t FarMs = 3600000;
  std::unique_ptr<EventLoop> Loop;
};

TYPED_TEST_SUITE_P(EventLoopContract);

inline std::int64_t CpuMicroseconds() {
  timespec t{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<std::int64_t>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

TYPED_TEST_P(EventLoopContract, PostedMessagesRunInOrderOnlyWhenProcessed) {
  std::vector<int> ran;
  this->Loop->Post([&] {
    ran.push_back(1);
    // Posted from inside a message: still part of this round.
    this->Loop->Post([&] { ran.push_back(3); });
  });
  this->Loop->Post([&] { ran.push_back(2); });
  EXPECT_TRUE(ran.empty());
  this->Loop->ProcessMessages();
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
  this->Loop->ProcessMessages();
  EXPECT_EQ(ran.size(), 3u);
}

TYPED_TEST_P(EventLoopContract, TimersRunWhenDueInDueOrderAndNotBefore) {
  const std::int64_t start = this->Loop->NowMs();
  std::vector<std::pair<int, std::int64_t>> ran;
  auto note = [&](int which) { return [&, which] { ran.emplace_back(which, this->Loop->NowMs()); }; };
  const auto late = this->Loop->ScheduleAt(start + 60, note(3));
  const auto early = this->Loop->ScheduleAt(start + 20, note(1));
  const auto sameTime = this->Loop->ScheduleAt(start + 20, note(2));
  EXPECT_NE(late, 0u);
  EXPECT_NE(early, late);
  EXPECT_NE(sameTime, early);
  this->Loop->ProcessMessages();
  EXPECT_TRUE(ran.empty());

  this->PumpUntil(start + 60);
  ASSERT_EQ(ran.size(), 3u);
  EXPECT_EQ(ran[0].first, 1);
  EXPECT_EQ(ran[1].first, 2);
  EXPECT_EQ(ran[2].first, 3);
  EXPECT_GE(ran[0].second, start + 20);
  EXPECT_GE(ran[1].second, start + 20);
  EXPECT_GE(ran[2].second, start + 60);
}

TYPED_TEST_P(EventLoopContract, TimerDueNowOrInThePastRunsAtTheNextRound) {
  int ran = 0;
  this->Loop->ScheduleAt(this->Loop->NowMs() - 1000, [&] { ++ran; });
  this->Loop->ScheduleAt(this->Loop->NowMs(), [&] { ++ran; });
  this->PumpUntilDone([&] { return ran == 2; });
  EXPECT_EQ(ran, 2);
}

TYPED_TEST_P(EventLoopContract, CancelledTimersNeverRun) {
  const std::int64_t start = this->Loop->NowMs();
  std::vector<int> ran;
  const auto cancelledEarly = this->Loop->ScheduleAt(start + 10, [&] { ran.push_back(1); });
  EventLoop::TimerId second = 0;
  // Falls due together with the first that cancels it: cancelling a due timer still stops it.
  this->Loop->ScheduleAt(start + 30, [&] {
    ran.push_back(2);
    this->Loop->Cancel(second);
  });
  second = this->Loop->ScheduleAt(start + 30, [&] { ran.push_back(3); });
  this->Loop->ScheduleAt(start + 40, [&] { ran.push_back(4); });
  this->Loop->Cancel(cancelledEarly);
  this->Loop->Cancel(cancelledEarly);  // twice is harmless
  this->Loop->Cancel(987654);          // so is an id never handed out
  this->PumpUntil(start + 50);
  EXPECT_EQ(ran, (std::vector<int>{2, 4}));
}

TYPED_TEST_P(EventLoopContract, EscapingExceptionsGoToTheErrorBoxAndTheLoopGoesOn) {
  std::vector<std::string> boxes;
  std::vector<std::string> faults;
  this->Loop->ErrorBox = [&](const std::string& text) { boxes.push_back(text); };
  this->Loop->FaultBox = [&](const std::string& text) { faults.push_back(text); };
  bool after = false;
  this->Loop->Post([] { throw EInOutError(28, "posted went wrong"); });
  this->Loop->Post([] { throw EAbort(); });
  this->Loop->Post([] { throw std::logic_error("an invariant broke"); });
  // The system out of a resource is a run-time error; a call it refuses for a bad argument is not.
  const std::system_error noFiles(EMFILE, std::generic_category(), "pipe");
  const std::system_error badFd(EBADF, std::generic_category(), "close");
  this->Loop->Post([noFiles] { throw noFiles; });
  this->Loop->Post([badFd] { throw badFd; });
  this->Loop->ScheduleAt(this->Loop->NowMs() + 5, [] { throw ERangeError("timer went wrong"); });
  this->Loop->ScheduleAt(this->Loop->NowMs() + 10, [&] { after = true; });
  this->PumpUntilDone([&] { return after; });
  EXPECT_EQ(boxes, (std::vector<std::string>{"posted went wrong", noFiles.what(), "timer went wrong"}));
  // A fault of the program is none of the run-time errors: it is told apart from them.
  EXPECT_EQ(faults, (std::vector<std::string>{"an invariant broke", badFd.what()}));
}

TYPED_TEST_P(EventLoopContract, WithoutAFaultBoxAFaultStillSaysWhatItIs) {
  std::vector<std::string> boxes;
  this->Loop->ErrorBox = [&](const std::string& text) { boxes.push_back(text); };
  bool after = false;
  this->Loop->Post([] { throw std::runtime_error("not ours"); });
  this->Loop->Post([&] { after = true; });
  this->PumpUntilDone([&] { return after; });
  EXPECT_EQ(boxes, (std::vector<std::string>{InternalErrorText("not ours")}));
}

TYPED_TEST_P(EventLoopContract, WaitReturnsAtOnceWhileAMessageIsPending) {
  bool ran = false;
  this->Loop->Post([&] { ran = true; });
  const std::int64_t before = this->Loop->NowMs();
  // A wait that slept here would never end within the test's time.
  this->Loop->WaitUntil(before + this->FarMs);
  EXPECT_LT(this->Loop->NowMs(), before + this->FarMs);
  EXPECT_FALSE(ran) << "a wait runs no posted message itself";
  this->Loop->ProcessMessages();
  EXPECT_TRUE(ran);
}

TYPED_TEST_P(EventLoopContract, WaitEndsAtTheNextTimerNotAtTheDeadline) {
  const std::int64_t start = this->Loop->NowMs();
  bool ran = false;
  this->Loop->ScheduleAt(start + 30, [&] { ran = true; });
  this->PumpUntilDone([&] { return ran; });
  EXPECT_GE(this->Loop->NowMs(), start + 30);
  EXPECT_LT(this->Loop->NowMs(), start + this->FarMs);
}

TYPED_TEST_P(EventLoopContract, AMessagePostedByATimerEndsTheWait) {
  bool posted = false;
  this->Loop->ScheduleAt(this->Loop->NowMs() + 20, [&] { this->Loop->Post([&] { posted = true; }); });
  this->PumpUntilDone([&] { return posted; });
  EXPECT_TRUE(posted);
}

TYPED_TEST_P(EventLoopContract, WaitWithNothingToDoSleepsUntilTheDeadline) {
  const std::int64_t deadline = this->Loop->NowMs() + 300;
  const std::int64_t cpuBefore = CpuMicroseconds();
  this->Loop->WaitUntil(deadline);
  const std::int64_t cpuUsed = CpuMicroseconds() - cpuBefore;
  EXPECT_GE(this->Loop->NowMs(), deadline);
  if (TypeParam::RealTime) {
    // Coarse: a wait that polled the clock would burn the whole 300 ms.
    EXPECT_LT(cpuUsed, 50000) << "the wait spun instead of sleeping";
  } else {
    EXPECT_EQ(this->Loop->NowMs(), deadline) << "the virtual clock jumps straight to the deadline";
  }
  // A deadline already past returns at once.
  this->Loop->WaitUntil(deadline - 100);
  EXPECT_GE(this->Loop->NowMs(), deadline);
}

TYPED_TEST_P(EventLoopContract, AMessageMayWaitForALaterMessage) {
  // A modal wait inside a message: the nested rounds run the other messages.
  bool inner = false;
  bool outerDone = false;
  std::int64_t start = 0;
  this->Loop->Post([&] {
    start = this->Loop->NowMs();
    this->Loop->ScheduleAt(start + 20, [&] { inner = true; });
    this->PumpUntilDone([&] { return inner; });
    outerDone = true;
  });
  this->Loop->ProcessMessages();
  EXPECT_TRUE(inner);
  EXPECT_TRUE(outerDone);
  EXPECT_GE(this->Loop->NowMs(), start + 20);
}

TYPED_TEST_P(EventLoopContract, QuitEndsWaitsInProgressAndLaterOnes) {
  EXPECT_FALSE(this->Loop->Closing());
  const std::int64_t start = this->Loop->NowMs();
  this->Loop->ScheduleAt(start + 20, [&] { this->Loop->Quit(); });
  bool never = false;
  this->Loop->ScheduleAt(start + this->FarMs / 2, [&] { never = true; });
  this->PumpUntilDone([&] { return never; });
  EXPECT_TRUE(this->Loop->Closing());
  EXPECT_FALSE(never);

  const std::int64_t closedAt = this->Loop->NowMs();
  this->Loop->WaitUntil(closedAt + this->FarMs);
  EXPECT_LT(this->Loop->NowMs(), closedAt + this->FarMs);
  this->Loop->Run();  // returns at once once closing
  EXPECT_TRUE(this->Loop->Closing());
}

TYPED_TEST_P(EventLoopContract, RunReturnsOnceAMessageQuits) {
  std::vector<int> ran;
  this->Loop->Post([&] { ran.push_back(1); });
  this->Loop->ScheduleAt(this->Loop->NowMs() + 20, [&] {
    ran.push_back(2);
    this->Loop->Quit();
  });
  this->Loop->ScheduleAt(this->Loop->NowMs() + this->FarMs / 2, [&] { ran.push_back(3); });
  this->Loop->Run();
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
  EXPECT_TRUE(this->Loop->Closing());
}

REGISTER_TYPED_TEST_SUITE_P(EventLoopContract, PostedMessagesRunInOrderOnlyWhenProcessed,
                            TimersRunWhenDueInDueOrderAndNotBefore, TimerDueNowOrInThePastRunsAtTheNextRound,
                            CancelledTimersNeverRun, EscapingExceptionsGoToTheErrorBoxAndTheLoopGoesOn,
                            WithoutAFaultBoxAFaultStillSaysWhatItIs,
                            WaitReturnsAtOnceWhileAMessageIsPending, WaitEndsAtTheNextTimerNotAtTheDeadline,
                            AMessagePostedByATimerEndsTheWait,
                            WaitWithNothingToDoSleepsUntilTheDeadline, AMessageMayWaitForALaterMessage,
                            QuitEndsWaitsInProgressAndLaterOnes, RunReturnsOnceAMessageQuits);
