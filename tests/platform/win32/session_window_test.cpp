// The hidden window through which a run without a window hears logoff and shutdown. It needs a
// desktop: under Wine that is an X display (the test runs on a private Xvfb).
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>

#include "platform/sleep_inhibitor.h"
#include "platform/win32/session_window.h"

namespace {

// Logoff and shutdown as the headless run hears them: asked while a flash holds the machine, the
// answer is to wait; told the session ends, the run is stopped before the message returns.
TEST(Win32SessionEnd, AFlashHoldsOffTheEndOfTheSessionAndTheEndStopsTheRun) {
  bool ended = false;
  const SessionWindow session([&ended] { ended = true; });
  const HWND window = FindWindowW(L"PelmoraFlashSessionWindow", nullptr);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(SendMessageW(window, WM_QUERYENDSESSION, 0, 0), TRUE);
  std::unique_ptr<SleepInhibitor> inhibitor = MakeSleepInhibitor();
  std::string why;
  ASSERT_TRUE(inhibitor->Hold(why)) << why;
  EXPECT_EQ(SendMessageW(window, WM_QUERYENDSESSION, 0, 0), FALSE);
  inhibitor->Release();
  EXPECT_EQ(SendMessageW(window, WM_QUERYENDSESSION, 0, 0), TRUE);
  SendMessageW(window, WM_ENDSESSION, FALSE, 0);
  EXPECT_FALSE(ended) << "a session end that was called off ends nothing";
  SendMessageW(window, WM_ENDSESSION, TRUE, 0);
  EXPECT_TRUE(ended);
}

}  // namespace
