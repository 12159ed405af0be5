// The console and the machine's sleep as the headless run asks for them on Windows, checked
// against Windows' own answers.
#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>

#include "platform/sleep_inhibitor.h"
#include "platform/stdin_line_reader.h"
#include "platform/terminal.h"
#include "platform/win32/win32_event_loop.h"

namespace {

// The test runs with its output in a pipe: no console there, and so no width.
TEST(Win32Terminal, APipeIsNoTerminalAndHasNoWidth) {
  DWORD mode = 0;
  ASSERT_EQ(GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode), 0) << "the test's stdout is a console";
  EXPECT_FALSE(IsTerminal(StandardStream::Output));
  EXPECT_EQ(TerminalColumns(StandardStream::Output), 0);
  DiscardTypedAhead();  // harmless without a console
}

// What the thread's execution state is now, read the only way Windows tells it: by setting it.
EXECUTION_STATE CurrentState() {
  const EXECUTION_STATE state = SetThreadExecutionState(ES_CONTINUOUS);
  SetThreadExecutionState(state);
  return state;
}

TEST(Win32SleepInhibitor, HoldKeepsTheSystemAwakeUntilReleased) {
  std::unique_ptr<SleepInhibitor> inhibitor = MakeSleepInhibitor();
  std::string why;
  ASSERT_TRUE(inhibitor->Hold(why)) << why;
  EXPECT_TRUE(inhibitor->Hold(why)) << "a second hold is the first";
  EXPECT_EQ(CurrentState() & (ES_CONTINUOUS | ES_SYSTEM_REQUIRED), DWORD{ES_CONTINUOUS | ES_SYSTEM_REQUIRED});
  inhibitor->Release();
  EXPECT_EQ(CurrentState() & ES_SYSTEM_REQUIRED, 0u);
  inhibitor->Release();
}

TEST(Win32SleepInhibitor, GoingAwayLetsGo) {
  {
    std::unique_ptr<SleepInhibitor> inhibitor = MakeSleepInhibitor();
    std::string why;
    ASSERT_TRUE(inhibitor->Hold(why)) << why;
  }
  EXPECT_EQ(CurrentState() & ES_SYSTEM_REQUIRED, 0u);
}

// Standard input made a pipe of the test's own, as a batch file's redirection makes it.
class Win32StdinReader : public testing::Test {
 protected:
  void SetUp() override {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
    ASSERT_TRUE(CreatePipe(&ReadEnd, &WriteEnd, &inherit, 0));
    Saved = GetStdHandle(STD_INPUT_HANDLE);
    SetStdHandle(STD_INPUT_HANDLE, ReadEnd);
    Reader = MakeStdinLineReader([this](std::function<void()> message) { Loop.PostFromAnyThread(std::move(message)); });
  }
  void TearDown() override {
    Reader.reset();
    SetStdHandle(STD_INPUT_HANDLE, Saved);
    if (WriteEnd != nullptr) CloseHandle(WriteEnd);
    // The read end stays open: a reader given up on may still be blocked in it.
  }
  void Type(const std::string& text) {
    DWORD put = 0;
    ASSERT_TRUE(WriteFile(WriteEnd, text.data(), static_cast<DWORD>(text.size()), &put, nullptr));
  }
  // Runs the loop until the answer came; false when it never did.
  bool AwaitAnswer() {
    const std::int64_t deadline = Loop.NowMs() + 20000;
    while (!Answered && Loop.NowMs() < deadline) {
      Loop.WaitUntil(deadline);
      Loop.ProcessMessages();
    }
    return Answered;
  }
  void Ask() {
    Reader->ReadLine([this](std::optional<std::string> line) {
      Answered = true;
      Answer = std::move(line);
    });
  }

  Win32EventLoop Loop;
  HANDLE ReadEnd = nullptr;
  HANDLE WriteEnd = nullptr;
  HANDLE Saved = nullptr;
  std::unique_ptr<StdinLineReader> Reader;
  bool Answered = false;
  std::optional<std::string> Answer;
};

TEST_F(Win32StdinReader, ALineEndedByCrLfIsTheAnswerWithoutItsEnd) {
  Ask();
  Type("y\r\n");
  ASSERT_TRUE(AwaitAnswer());
  EXPECT_EQ(Answer, std::optional<std::string>("y"));
}

TEST_F(Win32StdinReader, TheEndOfTheInputIsNoAnswer) {
  Ask();
  CloseHandle(WriteEnd);
  WriteEnd = nullptr;
  ASSERT_TRUE(AwaitAnswer());
  EXPECT_EQ(Answer, std::nullopt);
}

TEST_F(Win32StdinReader, AReaderGivenUpOnPostsNothingLater) {
  Ask();
  Reader.reset();
  Type("n\n");
  Sleep(100);
  Loop.ProcessMessages();
  EXPECT_FALSE(Answered);
}

}  // namespace
