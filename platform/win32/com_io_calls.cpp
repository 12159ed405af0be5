#include "platform/win32/com_io_calls.h"

namespace {

class SystemCalls : public ComIoCalls {
 public:
  BOOL Read(HANDLE handle, void* buffer, DWORD size, OVERLAPPED* overlapped) override {
    return ReadFile(handle, buffer, size, nullptr, overlapped);
  }
  BOOL Write(HANDLE handle, const void* data, DWORD size, OVERLAPPED* overlapped) override {
    return WriteFile(handle, data, size, nullptr, overlapped);
  }
  BOOL Result(HANDLE handle, OVERLAPPED* overlapped, DWORD* done, BOOL wait) override {
    return GetOverlappedResult(handle, overlapped, done, wait);
  }
  BOOL Status(HANDLE handle, DWORD* errors, COMSTAT* status) override { return ClearCommError(handle, errors, status); }
  BOOL Purge(HANDLE handle, DWORD flags) override { return PurgeComm(handle, flags); }
  BOOL Cancel(HANDLE handle) override { return CancelIo(handle); }
  BOOL GetState(HANDLE handle, DCB* state) override { return GetCommState(handle, state); }
  BOOL SetState(HANDLE handle, DCB* state) override { return SetCommState(handle, state); }
  DWORD Wait(DWORD count, const HANDLE* handles, DWORD timeoutMs) override {
    return WaitForMultipleObjects(count, handles, FALSE, timeoutMs);
  }
  void CloseLine(HANDLE handle) override { CloseHandle(handle); }
};

}  // namespace

ComIoCalls& SystemComIo() {
  static SystemCalls calls;
  return calls;
}
