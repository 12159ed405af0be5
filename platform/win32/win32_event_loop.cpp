#include "platform/win32/win32_event_loop.h"

#include <windows.h>

Win32EventLoop::Win32EventLoop() : WakeEvent(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

Win32EventLoop::~Win32EventLoop() {
  if (WakeEvent != nullptr) CloseHandle(WakeEvent);
}

void Win32EventLoop::Wake() {
  if (WakeEvent != nullptr) SetEvent(WakeEvent);
}

void Win32EventLoop::Gather(int timeoutMs) {
  const HANDLE wake = WakeEvent;
  const DWORD count = wake != nullptr ? 1 : 0;
  const DWORD timeout = timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs);
  // MWMO_INPUTAVAILABLE: a message that was already queued before the wait still ends it.
  MsgWaitForMultipleObjectsEx(count, count > 0 ? &wake : nullptr, timeout, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  // The window's messages are the system's to deliver; they run on this thread, inside the wait,
  // as the desktop framework's own loop would run them.
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      Quit();
      continue;
    }
    if (FilterMessage && FilterMessage(&msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}
