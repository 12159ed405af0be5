/*
 * Moves a window, without resizing or activating it, so that its frame sits in the middle of a
 * monitor's work area.
 */
#include "frontends/win32/window_placement.h"

void CentreOnMonitor(HWND window, HWND relativeTo) {
  HMONITOR monitor = MonitorFromWindow(relativeTo != nullptr ? relativeTo : window, MONITOR_DEFAULTTOPRIMARY);
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  if (!GetMonitorInfoW(monitor, &info)) return;
  RECT frame;
  GetWindowRect(window, &frame);
  const RECT& work = info.rcWork;
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  // Half the spare space goes before the frame: a work area from 0 to 1920 and a width of 400 give
  // 760.
  SetWindowPos(window, nullptr, work.left + (work.right - work.left - width) / 2,
               work.top + (work.bottom - work.top - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
