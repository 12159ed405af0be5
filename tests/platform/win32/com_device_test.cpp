// The COM port's I/O thread against a driver the test plays: one that never ends a cancel, a
// wait that fails, a line that raises error flags during an upload.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

#include "platform/win32/com_device.h"
#include "platform/win32/com_io_calls.h"
#include "platform/win32/win32_event_loop.h"

namespace {

// Reads stay pending until the test ends them; writes end at once. Lives for the whole program:
// a port's thread may outlive its test.
class FakeDriver : public ComIoCalls {
 public:
  BOOL Read(HANDLE, void* buffer, DWORD, OVERLAPPED* overlapped) override {
    std::lock_guard<std::mutex> lock(Mutex);
    ReadBuffer = static_cast<char*>(buffer);
    ReadOv = overlapped;
    ++Reads;
    SetLastError(ERROR_IO_PENDING);
    return FALSE;
  }
  BOOL Write(HANDLE, const void*, DWORD size, OVERLAPPED* overlapped) override {
    if (HoldWrites) {
      // CTS held: the write waits for ever.
      SetLastError(ERROR_IO_PENDING);
      return FALSE;
    }
    Written += size;
    LastWrite = size;
    SetEvent(overlapped->hEvent);
    return TRUE;
  }
  BOOL Result(HANDLE, OVERLAPPED* overlapped, DWORD* done, BOOL wait) override {
    if (overlapped != ReadOv) {
      *done = LastWrite;
      return TRUE;
    }
    // The read ends only when the test lets it: a cancel the driver never carries out.
    if (wait) WaitForSingleObject(EndRead, INFINITE);
    std::lock_guard<std::mutex> lock(Mutex);
    // What a driver does at the end of a read: it writes into the caller's memory.
    ReadBuffer[0] = 'x';
    *done = 0;
    SetLastError(ERROR_OPERATION_ABORTED);
    return FALSE;
  }
  BOOL Status(HANDLE, DWORD* errors, COMSTAT* status) override {
    if (GetCurrentThreadId() == TestThread) StatusOnTestThread = true;
    *status = COMSTAT{};
    *errors = RaiseErrors.exchange(0);
    return TRUE;
  }
  BOOL Purge(HANDLE, DWORD) override { return TRUE; }
  BOOL Cancel(HANDLE) override { return TRUE; }
  BOOL GetState(HANDLE, DCB*) override { return TRUE; }
  BOOL SetState(HANDLE, DCB*) override { return TRUE; }
  DWORD Wait(DWORD count, const HANDLE* handles, DWORD timeoutMs) override {
    ++Waits;
    if (FailWaits) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    return WaitForMultipleObjects(count, handles, FALSE, timeoutMs);
  }
  void CloseLine(HANDLE) override { LineClosed = true; }

  std::mutex Mutex;
  char* ReadBuffer = nullptr;
  OVERLAPPED* ReadOv = nullptr;
  HANDLE EndRead = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<int> Reads{0};
  std::atomic<int> Waits{0};
  std::atomic<DWORD> Written{0};
  std::atomic<DWORD> LastWrite{0};
  std::atomic<DWORD> RaiseErrors{0};
  std::atomic<bool> FailWaits{false};
  std::atomic<bool> HoldWrites{false};
  std::atomic<bool> LineClosed{false};
  std::atomic<bool> StatusOnTestThread{false};
  DWORD TestThread = GetCurrentThreadId();
};

HANDLE FakeHandle() { return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(0x4000)); }

bool RunUntil(Win32EventLoop& loop, const std::function<bool()>& done, int timeoutMs = 5000) {
  const std::int64_t end = loop.NowMs() + timeoutMs;
  while (!done() && loop.NowMs() < end) {
    loop.ProcessMessages();
    if (!done()) loop.WaitUntil(std::min(end, loop.NowMs() + 10));
  }
  return done();
}

// The close gives up on the thread, not on its memory: the handle and the buffers stay until the
// driver has ended the read, and go then.
TEST(ComDevice, ACancelThatNeverEndsLeavesTheThreadItsMemory) {
  auto* driver = new FakeDriver;  // the stuck thread may outlive the test
  Win32EventLoop loop;
  {
    ComDevice device(loop, FakeHandle(), "COM1", SerialSettings{}, nullptr, driver);
    ASSERT_TRUE(RunUntil(loop, [&] { return driver->Reads > 0; }));
    device.Close();
    EXPECT_FALSE(driver->LineClosed) << "the line was closed under a read the driver has not ended";
  }
  SetEvent(driver->EndRead);
  ASSERT_TRUE(RunUntil(loop, [&] { return driver->LineClosed.load(); }));
}

// A wait that fails would fail again at once: the line ends, said once, with the reason.
TEST(ComDevice, AFailedWaitEndsTheLine) {
  static FakeDriver driver;
  driver.FailWaits = true;
  Win32EventLoop loop;
  ComDevice device(loop, FakeHandle(), "COM1", SerialSettings{}, nullptr, &driver);
  std::string failure;
  int told = 0;
  device.OnLineError = [&](const std::string& text) {
    failure = text;
    ++told;
  };
  ASSERT_TRUE(RunUntil(loop, [&] { return told > 0; }));
  RunUntil(loop, [] { return false; }, 100);
  EXPECT_EQ(told, 1);
  EXPECT_EQ(driver.Waits, 1);
  EXPECT_EQ(failure.rfind("COM1: ", 0), 0u) << failure;
  EXPECT_THROW(device.Write("AT\r"), std::exception);
  SetEvent(driver.EndRead);
}

// The line's error flags are the port thread's to collect: none is lost to another caller, and
// the upload goes on.
TEST(ComDevice, ErrorFlagsRaisedDuringAnUploadAreKept) {
  static FakeDriver driver;
  SetEvent(driver.EndRead);
  Win32EventLoop loop;
  ComDevice device(loop, FakeHandle(), "COM1", SerialSettings{}, nullptr, &driver);
  bool drained = false;
  device.OnDrained = [&] { drained = true; };
  device.Write(std::string(3000, 'a'));
  driver.RaiseErrors = CE_FRAME | CE_OVERRUN;
  EXPECT_GT(device.PendingOutput(), 0u);
  device.Write(std::string(3000, 'b'));
  ASSERT_TRUE(RunUntil(loop, [&] { return drained && driver.Written == 6000; }));
  EXPECT_EQ(device.PendingOutput(), 0u);
  EXPECT_EQ(device.LineErrors() & (CE_FRAME | CE_OVERRUN), static_cast<unsigned long>(CE_FRAME | CE_OVERRUN));
  device.Close();
  EXPECT_EQ(device.LineErrors() & CE_FRAME, static_cast<unsigned long>(CE_FRAME));
  EXPECT_FALSE(driver.StatusOnTestThread) << "the loop's thread cleared the line's error flags";
}

int Paints = 0;

LRESULT CALLBACK CountPaints(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    ++Paints;
    PAINTSTRUCT paint;
    BeginPaint(window, &paint);
    EndPaint(window, &paint);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// A close on a line that CTS holds takes the queued bytes' line time and a little more; the
// window goes on painting meanwhile, and the close returns only once the port is closed.
TEST(ComDevice, TheWindowPaintsWhileAHeldLineDrains) {
  static FakeDriver driver;
  driver.HoldWrites = true;
  SetEvent(driver.EndRead);
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = CountPaints;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"pelmora-com-device-test";
  ASSERT_NE(RegisterClassW(&windowClass), 0);
  const HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                                      nullptr, windowClass.hInstance, nullptr);
  ASSERT_NE(window, nullptr);
  ShowWindow(window, SW_SHOWNOACTIVATE);
  UpdateWindow(window);
  Win32EventLoop loop;
  ComDevice device(loop, FakeHandle(), "COM1", SerialSettings{}, nullptr, &driver);
  device.Write(std::string(2300, 'a'));  // 200 ms of line time at 115200
  ASSERT_TRUE(RunUntil(loop, [&] { return device.PendingOutput() == 2300; }));
  Paints = 0;
  InvalidateRect(window, nullptr, TRUE);
  device.Close();
  EXPECT_GT(Paints, 0) << "the window did not paint during the drain";
  EXPECT_EQ(device.PendingOutput(), 0u);
  DestroyWindow(window);
}

}  // namespace
