#include "platform/program_file.h"

#include <windows.h>

#include "platform/win32/wide_text.h"

std::string ProgramFile() {
  // A long path (\\?\ or a deep folder) needs more than MAX_PATH: grow until the name fits.
  std::wstring buffer(MAX_PATH, L'\0');
  while (true) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) return WideToUtf8(std::wstring_view(buffer.data(), n));
    if (buffer.size() >= 32768) return {};
    buffer.resize(buffer.size() * 2);
  }
}
