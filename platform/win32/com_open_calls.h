#pragma once
// The calls whose answers decide whether a name is a COM port that can be opened: the claim that
// keeps other copies of this utility off it, the create of its handle and the first look at its
// line state. A test hands in Windows' refusals here.
#include <windows.h>

#include <string>

class ComOpenCalls {
 public:
  virtual ~ComOpenCalls() = default;
  // CreateMutexW of the claim's name; error is ERROR_ALREADY_EXISTS (with the handle) when another
  // copy made it first, or the reason with nullptr (ERROR_ACCESS_DENIED: a copy under another
  // logon made it).
  virtual HANDLE Claim(const std::wstring& name, DWORD& error) = 0;
  // CreateFileW for reading and writing, no sharing, overlapped; INVALID_HANDLE_VALUE with
  // error set when refused.
  virtual HANDLE Create(const std::wstring& path, DWORD& error) = 0;
  // GetCommState; false with error set when the handle has no serial line behind it.
  virtual bool GetState(HANDLE handle, DCB& state, DWORD& error) = 0;
};

// Windows' own answers.
class SystemComOpenCalls : public ComOpenCalls {
 public:
  HANDLE Claim(const std::wstring& name, DWORD& error) override;
  HANDLE Create(const std::wstring& path, DWORD& error) override;
  bool GetState(HANDLE handle, DCB& state, DWORD& error) override;
};
