/*
 * Supplies the help passages on the display and the serial ports as string literals, so callers
 * get pointers that stay valid for the whole run and must not be freed.
 */
#include "platform/system_help.h"

namespace {

// Marks a text for the translations' template; the help translates it where it is shown (this
// room may not use the texts' own layer).
constexpr const char* TrLater(const char* english) { return english; }

}  // namespace

const char* WindowHelpText() {
  // Line breaks in the raw literal are part of the text. EnsurePrivateRuntimeDir may set
  // XDG_RUNTIME_DIR itself, so the folder can lie under TMPDIR or /tmp.
  return TrLater(R"help(The window opens when DISPLAY or WAYLAND_DISPLAY names a display that answers
and --headless is not given; otherwise the program runs headless. Headless,
after the search it asks on the terminal "Flash the modem on COMn? [y/N]" (keys
typed before it count for nothing); with no terminal on stdin and no --yes it
flashes nothing. Temporary files go to $XDG_RUNTIME_DIR/pelmora-flash, a
private folder, and go when the run ends.
)help");
}

const char* PortHelpText() {
  // The locks told of here have to match TermiosLine: it takes the port's claim before opening,
  // then flock and TIOCEXCL, and refuses the port as in use when flock would block.
  return TrLater(R"help(COM1 to COM4 are the serial ports this machine has, in this order: built-in
UARTs that answer (ttyS*), then USB serial adapters (ttyUSB*), then USB modems
(ttyACM*), each kind by number; a kernel console is left out. Rows beyond the
ports found have no device. --comN=PATH replaces one row's device (a relative
PATH is taken from the current directory); --port PATH makes PATH COM1 and
leaves the other rows without a device. --list-ports shows the mapping.

A port that cannot be opened shows "No modem found." in its row; why is said
on stderr (headless) and in the row's tooltip (window), never in the event log.
While the program has a port open, no other program can use it; a
port another program holds (its UUCP lock in /var/lock, flock or exclusive
mode) is left alone. A port a modem was found on stays this run's own until
the run ends, so that a second copy of this utility refuses it. The user
running the program needs access to the serial devices: on most systems that
means membership of the dialout group.
)help");
}
