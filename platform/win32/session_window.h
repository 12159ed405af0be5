#pragma once
// The hidden top-level window through which a run without a window hears logoff and shutdown: a
// console program gets no WM_QUERYENDSESSION otherwise, and a message-only window gets none
// either. Made and served on the loop's thread.
#include <functional>

class SessionWindow {
 public:
  // onSessionEnd runs inside WM_ENDSESSION when the session really ends: the run has to let go of
  // the port and its files before it returns, for the process may be ended right after.
  explicit SessionWindow(std::function<void()> onSessionEnd);
  ~SessionWindow();
  SessionWindow(const SessionWindow&) = delete;
  SessionWindow& operator=(const SessionWindow&) = delete;

 private:
  std::function<void()> OnSessionEnd;
  void* Window = nullptr;  // an HWND; the header stays free of windows.h
};
