/*
 * Holds the Windows wording of two help sections and hands each out as a pointer to a string
 * literal, so the caller never frees it. TrLater returns its argument unchanged; the text stays
 * English until the caller translates it.
 */
#include "platform/system_help.h"

namespace {

// Marks a text for the translations' template; the help translates it where it is shown (this
// room may not use the texts' own layer).
constexpr const char* TrLater(const char* english) { return english; }

}  // namespace

// In a raw literal the line breaks are part of the text: rewrapping the source rewraps the help.
const char* WindowHelpText() {
  return TrLater(R"help(pelmora-flash.exe (and a vendor's copy of it) is a window program: it opens
its window unless --headless is given, and a prompt does not wait for it (a
batch file does). pelmora-flash-cli.exe is the same utility for cmd and
PowerShell: always headless, and the prompt waits for it. Headless, after the
search it asks at the console "Flash the modem on COMn? [y/N]" (keys typed
before it count for nothing); with no console to ask and no --yes it flashes
nothing. Temporary files go to %LOCALAPPDATA%\pelmora-flash and go when the
run ends.
)help");
}

// The "help" delimiter is needed here: the text contains a closing parenthesis followed by a
// quote, after "COM & LPT", which would end a plain raw literal early. Backslashes reach the user
// as typed, so they must not be doubled.
const char* PortHelpText() {
  return TrLater(R"help(COM1 to COM4 are Windows' own COM1 to COM4, opened by name; a number that does
not exist has no port. A USB adapter usually has COM5 or higher (Device
Manager, "Ports (COM & LPT)"): --comN=NAME makes one row that port (COM7, or
\\.\COM12); --port NAME makes NAME COM1 and leaves the other rows without a
port. --list-ports shows the rows and every other COM port Windows lists.

A port that cannot be opened shows "No modem found." in its row; why is said
on stderr (headless) and in the row's tooltip (window), never in the event log.
Windows opens a port for one program at a time: no lock files are
used and no group membership is needed, and a port another program has open
is left alone. Each port is also claimed by name, so that a second copy of
this utility refuses a port the first is using, whatever the driver; a port a
modem was found on stays this run's own until the run ends.
)help");
}
