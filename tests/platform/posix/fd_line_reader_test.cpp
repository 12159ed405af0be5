// Reading the answer on a helper thread: the line comes back through the post, the end of the
// input comes back as no answer, and a reader nobody answers can still be stopped.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>

#include "platform/posix/fd_line_reader.h"

namespace {

// Stands in for the loop: collects the posted messages and runs them on the test's thread.
struct Inbox {
  std::mutex Lock;
  std::condition_variable Arrived;
  std::vector<std::function<void()>> Messages;

  // The returned function keeps a pointer to this inbox, so the inbox must outlive the reader; the
  // tests declare it first for that reason.
  StdinLineReader::CrossThreadPost Post() {
    return [this](std::function<void()> message) {
      std::lock_guard<std::mutex> hold(Lock);
      Messages.push_back(std::move(message));
      Arrived.notify_all();
    };
  }
  bool RunOne(std::chrono::milliseconds within) {
    std::unique_lock<std::mutex> hold(Lock);
    // The predicate also catches a message posted before the wait began, and ignores spurious
    // wake-ups.
    if (!Arrived.wait_for(hold, within, [this] { return !Messages.empty(); })) return false;
    auto message = std::move(Messages.front());
    Messages.erase(Messages.begin());
    // Released before the message runs, so a message that posts again does not deadlock on Lock.
    hold.unlock();
    message();
    return true;
  }
};

struct Pipe {
  Pipe() { EXPECT_EQ(pipe(Fds), 0); }
  ~Pipe() {
    if (Fds[0] >= 0) close(Fds[0]);
    CloseWriteEnd();
  }
  void Write(const std::string& text) { EXPECT_EQ(write(Fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size())); }
  // May be called early by a test and again by the destructor; the -1 keeps the descriptor from
  // being closed twice.
  void CloseWriteEnd() {
    if (Fds[1] >= 0) close(Fds[1]);
    Fds[1] = -1;
  }
  int Fds[2] = {-1, -1};
};

struct ReadCase {
  const char* Name;
  std::string Input;
  bool CloseAfter;
  std::optional<std::string> Answer;
};

// An empty line answers with an empty string, while the end of the input with nothing before it
// answers nullopt; the two must stay distinct.
const ReadCase ReadCases[] = {
    {"LineWithoutItsEnd", "yes\n", false, std::string("yes")},
    {"CarriageReturnDropped", "y\r\n", false, std::string("y")},
    {"OnlyTheFirstLine", "n\ny\n", false, std::string("n")},
    {"EmptyLine", "\n", false, std::string("")},
    {"LastLineWithoutEnd", "y", true, std::string("y")},
    {"EndOfInputIsNoAnswer", "", true, std::nullopt},
};

class ReadsOneLine : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadsOneLine, AndPostsIt) {
  const ReadCase& c = GetParam();
  Pipe input;
  Inbox inbox;
  FdLineReader reader(input.Fds[0], inbox.Post());
  bool answered = false;
  std::optional<std::string> answer;
  // Runs inside RunOne on the test's thread, so the captured locals need no lock.
  reader.ReadLine([&](std::optional<std::string> line) {
    answered = true;
    answer = std::move(line);
  });
  input.Write(c.Input);
  // Closing the write end is what completes "y" without a newline; otherwise the reader could
  // still expect more of the line.
  if (c.CloseAfter) input.CloseWriteEnd();
  ASSERT_TRUE(inbox.RunOne(std::chrono::seconds(5)));
  EXPECT_TRUE(answered);
  EXPECT_EQ(answer, c.Answer);
}

INSTANTIATE_TEST_SUITE_P(Lines, ReadsOneLine, ::testing::ValuesIn(ReadCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(StdinLineReader, StopsAReadNobodyAnswers) {
  Pipe input;
  Inbox inbox;
  // Times the destructor too: nothing is written, so leaving the block has to end the pending read
  // by itself.
  const auto start = std::chrono::steady_clock::now();
  {
    FdLineReader reader(input.Fds[0], inbox.Post());
    reader.ReadLine([](std::optional<std::string>) { FAIL() << "answered after the stop"; });
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  input.Write("late\n");
  // Input arriving after the reader is gone must not produce a post, not even a late one within 50
  // ms.
  EXPECT_FALSE(inbox.RunOne(std::chrono::milliseconds(50)));
}

}  // namespace
