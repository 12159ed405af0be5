#pragma once
// The Windows calls an open COM port's I/O goes through, so that a test can stand in for a driver
// that never ends a cancel, a wait that fails or a line that reports errors. Each sets the last
// error as Windows' own does.
#include <windows.h>

class ComIoCalls {
 public:
  virtual ~ComIoCalls() = default;
  virtual BOOL Read(HANDLE handle, void* buffer, DWORD size, OVERLAPPED* overlapped) = 0;
  virtual BOOL Write(HANDLE handle, const void* data, DWORD size, OVERLAPPED* overlapped) = 0;
  virtual BOOL Result(HANDLE handle, OVERLAPPED* overlapped, DWORD* done, BOOL wait) = 0;
  // ClearCommError: the queues, and the line's error flags, which the call clears.
  virtual BOOL Status(HANDLE handle, DWORD* errors, COMSTAT* status) = 0;
  virtual BOOL Purge(HANDLE handle, DWORD flags) = 0;
  virtual BOOL Cancel(HANDLE handle) = 0;
  virtual BOOL GetState(HANDLE handle, DCB* state) = 0;
  virtual BOOL SetState(HANDLE handle, DCB* state) = 0;
  // WaitForMultipleObjects for any one of handles.
  virtual DWORD Wait(DWORD count, const HANDLE* handles, DWORD timeoutMs) = 0;
  virtual void CloseLine(HANDLE handle) = 0;
};

// Windows' own; lives as long as the program.
ComIoCalls& SystemComIo();
