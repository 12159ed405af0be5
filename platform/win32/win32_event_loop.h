#pragma once
// The real-time message loop on Windows, for the headless run and the window alike: the wait
// sleeps in MsgWaitForMultipleObjectsEx, so window messages of this thread are delivered as they
// come, and an event lets other threads (the serial reader, the console's Ctrl-C thread) end it.
#include <functional>

#include "platform/loop/real_time_loop.h"

class Win32EventLoop : public RealTimeLoop {
 public:
  Win32EventLoop();
  ~Win32EventLoop() override;
  Win32EventLoop(const Win32EventLoop&) = delete;
  Win32EventLoop& operator=(const Win32EventLoop&) = delete;

  // Sees each window message (a MSG*) before it is translated and dispatched; true when it has
  // handled it. The window's keyboard interface (Tab, Escape, mnemonics) is IsDialogMessage's.
  std::function<bool(void* msg)> FilterMessage;

 protected:
  void Gather(int timeoutMs) override;
  void Wake() override;

 private:
  void* WakeEvent = nullptr;  // a HANDLE; the header stays free of windows.h
};
