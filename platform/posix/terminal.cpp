/*
 * Asks the kernel about the standard streams: one that is no terminal gives false or 0 columns,
 * and input from a pipe or file is not discarded.
 */
#include "platform/terminal.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

int Descriptor(StandardStream stream) {
  switch (stream) {
    case StandardStream::Input: return STDIN_FILENO;
    case StandardStream::Output: return STDOUT_FILENO;
    case StandardStream::Error: return STDERR_FILENO;
  }
  // No open descriptor has this number, so isatty and ioctl fail on it.
  return -1;
}

}  // namespace

bool IsTerminal(StandardStream stream) { return isatty(Descriptor(stream)) != 0; }

int TerminalColumns(StandardStream stream) {
  winsize size{};
  if (ioctl(Descriptor(stream), TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

void DiscardTypedAhead() {
  if (isatty(STDIN_FILENO) == 1) tcflush(STDIN_FILENO, TCIFLUSH);
}
