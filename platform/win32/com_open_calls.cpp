#include "platform/win32/com_open_calls.h"

HANDLE SystemComOpenCalls::Claim(const std::wstring& name, DWORD& error) {
  SetLastError(0);
  const HANDLE handle = CreateMutexW(nullptr, FALSE, name.c_str());
  error = GetLastError();
  return handle;
}

HANDLE SystemComOpenCalls::Create(const std::wstring& path, DWORD& error) {
  const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OVERLAPPED, nullptr);
  error = handle == INVALID_HANDLE_VALUE ? GetLastError() : 0;
  return handle;
}

bool SystemComOpenCalls::GetState(HANDLE handle, DCB& state, DWORD& error) {
  state.DCBlength = sizeof state;
  const bool ok = GetCommState(handle, &state) != FALSE;
  error = ok ? 0 : GetLastError();
  return ok;
}
