#pragma once
// The two calls whose answers decide whether a name is a COM port that can be opened: the create
// of its handle and the first look at its line state. A test hands in Windows' refusals here.
#include <windows.h>

#include <string>

class ComOpenCalls {
 public:
  virtual ~ComOpenCalls() = default;
  // CreateFileW for reading and writing, no sharing, overlapped; INVALID_HANDLE_VALUE with
  // error set when refused.
  virtual HANDLE Create(const std::wstring& path, DWORD& error) = 0;
  // GetCommState; false with error set when the handle has no serial line behind it.
  virtual bool GetState(HANDLE handle, DCB& state, DWORD& error) = 0;
};

// Windows' own answers.
class SystemComOpenCalls : public ComOpenCalls {
 public:
  HANDLE Create(const std::wstring& path, DWORD& error) override;
  bool GetState(HANDLE handle, DCB& state, DWORD& error) override;
};
