#pragma once
// What every loop that watches descriptors must do (the poll loop, the Qt loop): readiness runs the
// handler for as long as it lasts, only for what is asked, ends a wait in progress, and a handler
// may end its own watch; and the stop signals reach the loop through the signal pipe. Instantiated per backend with a factory, as the loop contract is:
//   using Loop = ...;  // an EventLoop and an FdWatcher
//   static std::unique_ptr<Loop> Make();
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "platform/loop/event_loop.h"
#include "platform/loop/fd_watcher.h"
#include "platform/posix/signal_pipe.h"
#include "platform/process_signals.h"

// A non-blocking pipe that closes what is left of it.
struct TestPipe {
  TestPipe() { EXPECT_EQ(::pipe2(Fds, O_NONBLOCK | O_CLOEXEC), 0); }
  ~TestPipe() {
    CloseRead();
    CloseWrite();
  }
  int Read() const { return Fds[0]; }
  int Write() const { return Fds[1]; }
  void Put(const char* text) { EXPECT_GT(::write(Fds[1], text, std::char_traits<char>::length(text)), 0); }
  // Everything waiting; -1 when nothing was.
  ssize_t Take() {
    char buffer[256];
    ssize_t total = -1;
    for (ssize_t n; (n = ::read(Fds[0], buffer, sizeof buffer)) >= 0;) {
      total = (total < 0 ? 0 : total) + n;
      if (n == 0) break;
    }
    return total;
  }
  void CloseRead() {
    if (Fds[0] >= 0) ::close(Fds[0]);
    Fds[0] = -1;
  }
  void CloseWrite() {
    if (Fds[1] >= 0) ::close(Fds[1]);
    Fds[1] = -1;
  }
  int Fds[2] = {-1, -1};
};

template <typename Factory>
class FdWatcherContract : public ::testing::Test {
 protected:
  FdWatcherContract() : Loop(Factory::Make()) {}

  template <typename Done>
  bool PumpUntilDone(Done done, std::int64_t limitMs = 5000) {
    const std::int64_t end = Loop->NowMs() + limitMs;
    while (!done() && Loop->NowMs() < end) {
      Loop->ProcessMessages();
      if (!done()) Loop->WaitUntil(end);
    }
    return done();
  }
  // Runs the loop for a while with nothing expected to end it.
  void PumpFor(std::int64_t ms) {
    PumpUntilDone([] { return false; }, ms);
  }

  std::unique_ptr<typename Factory::Loop> Loop;
};

TYPED_TEST_SUITE_P(FdWatcherContract);

TYPED_TEST_P(FdWatcherContract, AReadableDescriptorRunsItsHandlerUntilItIsRead) {
  TestPipe pipe;
  int runs = 0;
  ssize_t taken = 0;
  this->Loop->Watch(pipe.Read(), FdEvents{.Read = true}, [&](FdReady ready) {
    EXPECT_TRUE(ready.Readable);
    EXPECT_FALSE(ready.Writable);
    // Left unread the first time: the descriptor is still ready and the handler comes again.
    if (++runs == 2) taken = pipe.Take();
  });
  this->PumpFor(30);
  EXPECT_EQ(runs, 0) << "nothing was written yet";
  pipe.Put("ab");
  ASSERT_TRUE(this->PumpUntilDone([&] { return runs >= 2; }));
  EXPECT_EQ(taken, 2);
  this->PumpFor(50);
  EXPECT_EQ(runs, 2) << "a descriptor that was read empty is not ready any more";
  this->Loop->Unwatch(pipe.Read());
}

TYPED_TEST_P(FdWatcherContract, WritingIsWatchedOnlyWhileAsked) {
  TestPipe pipe;
  int runs = 0;
  FdWatcher::ReadyHandler onReady;
  onReady = [&](FdReady ready) {
    EXPECT_TRUE(ready.Writable);
    ++runs;
    this->Loop->Watch(pipe.Write(), FdEvents{}, onReady);  // paused
  };
  this->Loop->Watch(pipe.Write(), FdEvents{.Write = true}, onReady);
  ASSERT_TRUE(this->PumpUntilDone([&] { return runs == 1; }));
  this->PumpFor(50);
  EXPECT_EQ(runs, 1) << "a paused watch ran";
  this->Loop->Watch(pipe.Write(), FdEvents{.Write = true}, onReady);
  EXPECT_TRUE(this->PumpUntilDone([&] { return runs == 2; }));
  this->Loop->Unwatch(pipe.Write());
}

TYPED_TEST_P(FdWatcherContract, AHandlerMayEndItsOwnWatchAndCloseTheDescriptor) {
  TestPipe pipe;
  int runs = 0;
  const int fd = pipe.Read();
  this->Loop->Watch(fd, FdEvents{.Read = true}, [&](FdReady) {
    ++runs;
    this->Loop->Unwatch(fd);
    pipe.CloseRead();
  });
  pipe.Put("x");
  ASSERT_TRUE(this->PumpUntilDone([&] { return runs == 1; }));
  this->PumpFor(50);
  EXPECT_EQ(runs, 1);
}

// Two descriptors ready at once; the first handler to run ends the other's watch and watches a new
// descriptor under the same number. What was ready of the old one must not reach the new one.
TYPED_TEST_P(FdWatcherContract, AnEndedWatchsReadinessNeverReachesALaterOneOfTheSameNumber) {
  TestPipe first;
  TestPipe second;
  TestPipe fresh;
  int freshRuns = 0;
  bool replaced = false;
  const auto replaceTheOther = [&](TestPipe& other) {
    return [&, fdOther = &other](FdReady) {
      if (replaced) return;
      replaced = true;
      const int number = fdOther->Read();
      this->Loop->Unwatch(number);
      fdOther->CloseRead();
      ASSERT_EQ(::dup2(fresh.Read(), number), number);
      fdOther->Fds[0] = number;  // closed with the other pipe
      this->Loop->Watch(number, FdEvents{.Read = true}, [&](FdReady) { ++freshRuns; });
    };
  };
  this->Loop->Watch(first.Read(), FdEvents{.Read = true}, replaceTheOther(second));
  this->Loop->Watch(second.Read(), FdEvents{.Read = true}, replaceTheOther(first));
  first.Put("a");
  second.Put("b");
  ASSERT_TRUE(this->PumpUntilDone([&] { return replaced; }));
  this->PumpFor(50);
  EXPECT_EQ(freshRuns, 0) << "nothing was written to the new descriptor";
  this->Loop->Unwatch(first.Read());
  this->Loop->Unwatch(second.Read());
}

TYPED_TEST_P(FdWatcherContract, TheFarEndClosingIsReported) {
  TestPipe pipe;
  FdReady seen;
  ssize_t taken = -1;
  bool ran = false;
  this->Loop->Watch(pipe.Read(), FdEvents{.Read = true}, [&](FdReady ready) {
    seen = ready;
    taken = pipe.Take();
    ran = true;
    this->Loop->Unwatch(pipe.Read());
  });
  pipe.CloseWrite();
  ASSERT_TRUE(this->PumpUntilDone([&] { return ran; }));
  EXPECT_TRUE(seen.Readable || seen.HungUp);
  EXPECT_EQ(taken, 0) << "the read after a hang-up is the end of the file";
}

TYPED_TEST_P(FdWatcherContract, ReadinessEndsAWaitInProgress) {
  TestPipe pipe;
  bool ran = false;
  this->Loop->Watch(pipe.Read(), FdEvents{.Read = true}, [&](FdReady) {
    pipe.Take();
    ran = true;
  });
  this->Loop->ProcessMessages();
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    pipe.Put("late");
  });
  const std::int64_t deadline = this->Loop->NowMs() + 60000;
  // Nothing else can end this wait before its deadline.
  while (!ran && this->Loop->NowMs() < deadline) {
    this->Loop->WaitUntil(deadline);
    this->Loop->ProcessMessages();
  }
  writer.join();
  EXPECT_TRUE(ran);
  EXPECT_LT(this->Loop->NowMs(), deadline) << "the wait slept through the readiness";
  this->Loop->Unwatch(pipe.Read());
}

TYPED_TEST_P(FdWatcherContract, StopSignalsArriveAsMessagesOnTheLoop) {
  std::vector<int> got;
  // One that comes while the program is still starting waits for the pipe, and is not lost.
  HoldStopSignals();
  ASSERT_EQ(::raise(SIGTERM), 0);
  {
    SignalPipe pipe(*this->Loop, [&](int number) { got.push_back(number); });
    EXPECT_TRUE(got.empty()) << "a signal is handled on the loop, not in its handler";
    ASSERT_TRUE(this->PumpUntilDone([&] { return got.size() == 1; }));
    ASSERT_EQ(::raise(SIGHUP), 0);
    ASSERT_TRUE(this->PumpUntilDone([&] { return got.size() == 2; }));
  }
  EXPECT_EQ(got, (std::vector<int>{SIGTERM, SIGHUP}));
}

REGISTER_TYPED_TEST_SUITE_P(FdWatcherContract, AReadableDescriptorRunsItsHandlerUntilItIsRead,
                            WritingIsWatchedOnlyWhileAsked, AHandlerMayEndItsOwnWatchAndCloseTheDescriptor,
                            AnEndedWatchsReadinessNeverReachesALaterOneOfTheSameNumber, TheFarEndClosingIsReported, ReadinessEndsAWaitInProgress,
                            StopSignalsArriveAsMessagesOnTheLoop);
