// The console and the machine's sleep as the headless run asks for them on Windows, checked
// against Windows' own answers.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/sleep_inhibitor.h"
#include "platform/terminal.h"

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

}  // namespace
