#include "platform/win32/console_output.h"

#include <windows.h>

#include <iostream>
#include <streambuf>
#include <string>

#include "platform/win32/wide_text.h"

namespace {

bool Routed = false;

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

// UTF-8 in, UTF-16 out to the console; a character cut between two writes waits for its rest.
class ConsoleBuffer final : public std::streambuf {
 public:
  explicit ConsoleBuffer(HANDLE console) : Console(console) {}

 protected:
  int_type overflow(int_type c) override {
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    Pending += static_cast<char>(c);
    if (c == '\n' || Pending.size() >= 4096) Flush();
    return c;
  }
  std::streamsize xsputn(const char* text, std::streamsize count) override {
    Pending.append(text, static_cast<std::size_t>(count));
    if (Pending.find('\n') != std::string::npos || Pending.size() >= 4096) Flush();
    return count;
  }
  int sync() override {
    Flush();
    return 0;
  }

 private:
  void Flush() {
    std::size_t whole = Pending.size();
    // Back off over an unfinished UTF-8 sequence at the end: find its lead byte, then its length.
    std::size_t start = whole;
    while (start > 0 && whole - start < 4 && (static_cast<unsigned char>(Pending[start - 1]) & 0xC0) == 0x80) --start;
    if (start > 0) {
      const auto c = static_cast<unsigned char>(Pending[start - 1]);
      const std::size_t length = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
      if (start - 1 + length > whole) whole = start - 1;
    }
    if (whole == 0) return;
    const std::wstring wide = Utf8ToWide(std::string_view(Pending.data(), whole));
    DWORD written = 0;
    if (!wide.empty()) WriteConsoleW(Console, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    Pending.erase(0, whole);
  }

  HANDLE Console;
  std::string Pending;
};

}  // namespace

bool RouteConsoleOutputAsUnicode() {
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  if (!IsConsole(out) || !IsConsole(err)) return false;
  // They live as long as the streams do: to the end of the program.
  static ConsoleBuffer outBuffer(out);
  static ConsoleBuffer errBuffer(err);
  std::cout.flush();
  std::cerr.flush();
  std::cout.rdbuf(&outBuffer);
  std::cerr.rdbuf(&errBuffer);
  Routed = true;
  return true;
}

bool ConsoleOutputIsUnicode() { return Routed; }
