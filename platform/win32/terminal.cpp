#include "platform/terminal.h"

#include <windows.h>

namespace {

HANDLE HandleOf(StandardStream stream) {
  switch (stream) {
    case StandardStream::Input: return GetStdHandle(STD_INPUT_HANDLE);
    case StandardStream::Output: return GetStdHandle(STD_OUTPUT_HANDLE);
    case StandardStream::Error: return GetStdHandle(STD_ERROR_HANDLE);
  }
  return INVALID_HANDLE_VALUE;
}

}  // namespace

// A console is what Windows has for a terminal; a pipe, a file or NUL answers no console mode.
bool IsTerminal(StandardStream stream) {
  DWORD mode = 0;
  const HANDLE h = HandleOf(stream);
  return h != nullptr && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) != 0;
}

// The visible window of the console, not its buffer, which is usually far wider or longer.
int TerminalColumns(StandardStream stream) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  const HANDLE h = HandleOf(stream);
  if (h == nullptr || h == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(h, &info)) return 0;
  return info.srWindow.Right - info.srWindow.Left + 1;
}

void DiscardTypedAhead() {
  if (IsTerminal(StandardStream::Input)) FlushConsoleInputBuffer(HandleOf(StandardStream::Input));
}
