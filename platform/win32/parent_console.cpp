#include "platform/win32/parent_console.h"

#include <windows.h>

#include <cstdio>
#include <iostream>

namespace {

bool Missing(DWORD which) {
  const HANDLE handle = GetStdHandle(which);
  return handle == nullptr || handle == INVALID_HANDLE_VALUE || GetFileType(handle) == FILE_TYPE_UNKNOWN;
}

// The Win32 side of a stream (what the console calls and the answer reader use), beside the C one.
void OpenOnConsole(DWORD which, const wchar_t* device) {
  const HANDLE handle = CreateFileW(device, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
  if (handle != INVALID_HANDLE_VALUE) SetStdHandle(which, handle);
}

}  // namespace

void UseParentConsoleForMissingStreams() {
  const bool in = Missing(STD_INPUT_HANDLE);
  const bool out = Missing(STD_OUTPUT_HANDLE);
  const bool err = Missing(STD_ERROR_HANDLE);
  if (!in && !out && !err) return;
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
  FILE* stream = nullptr;
  if (in) {
    OpenOnConsole(STD_INPUT_HANDLE, L"CONIN$");
    freopen_s(&stream, "CONIN$", "r", stdin);
  }
  if (out) {
    OpenOnConsole(STD_OUTPUT_HANDLE, L"CONOUT$");
    freopen_s(&stream, "CONOUT$", "w", stdout);
  }
  if (err) {
    OpenOnConsole(STD_ERROR_HANDLE, L"CONOUT$");
    freopen_s(&stream, "CONOUT$", "w", stderr);
  }
  // The C++ streams follow the C ones again.
  std::ios::sync_with_stdio(true);
  std::cin.clear();
  std::cout.clear();
  std::cerr.clear();
}
