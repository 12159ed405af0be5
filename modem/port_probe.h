#pragma once
// Finding the modems: the probe of one serial port, which identifies the modem there by the product
// name it reports, and the country check of the chosen modem before it is flashed.
#include <optional>
#include <string>

#include "platform/serial/serial_open_error.h"
#include "state/port_info.h"

class FlashSession;

// Why a port could not be opened, as the device factory said.
struct PortOpenFailure {
  int ComNumber = 0;
  SerialOpenFailure Kind = SerialOpenFailure::Other;
  std::string Path;    // as opened; empty for a row that has no device at all
  std::string Reason;  // "permission denied - add your user to the dialout group ..."
  std::string Text;    // "cannot open COM1 (/dev/ttyS0): " and the reason
};

// The reason and the whole text of a failure in the language of languageIndex (UTF-8): the serial
// layer's own words translated, what the system said kept as it said it.
std::string SpokenReason(const PortOpenFailure& failure, int languageIndex);
std::string SpokenText(const PortOpenFailure& failure, int languageIndex);

// Worth a word to the user: everything but a port that is not there (no such path, or a node with
// no hardware behind it), which is what most rows of most machines are.
bool WorthReporting(const PortOpenFailure& failure);
// Another program holds the port or the user may not open it: what a user can do something about.
bool RefusedPort(const PortOpenFailure& failure);

// What the probe of one port found. The caller writes it into the state record.
struct ProbeOutcome {
  PortInfo Port;            // the port's record as the probe left it
  bool Identified = false;  // the product answered: one more modem to count
  std::string CaughtError;  // what the guarded block caught, empty when nothing went wrong
  std::optional<PortOpenFailure> OpenFailure;  // set when the port could not be opened
  bool Foreign = false;     // a modem answered AT, but not as the product this utility is for
};

// What the country check heard: whether a query went out, and whether the modem named a country
// at all (a modem that stays silent or says ERROR is refused too, but for another reason).
struct CountryOutcome {
  bool Asked = false;
  bool Answered = false;
  std::string Reported;  // the country code the modem named ("016"), "" when it named none
};

// Probes COMn (1 to 4), starting from the port's current record: shows what it found in row n,
// logs it and ticks the row's box for an identified modem. Whatever goes wrong on the line ends up
// as "No modem found." in the row, its text in the outcome; no error leaves the probe. A port that
// could not be opened keeps the reason in the outcome, and in debug mode the reason worth reporting
// is logged after the port's lines. The port
// is left selected, perhaps open: the caller closes it once it has moved the sequencer on. A row
// number outside 1 to 4 is a program fault and raises ERangeError before anything is done.
ProbeOutcome ProbeComPort(FlashSession& session, int n);

// Asks the modem on SelectedPort for its country code, once per allowed country among the first
// 25, and sets CountryMismatch when it confirms none (a build allowing country 0 alone accepts
// every modem). Leaves the port open. Errors of the line pass on to the caller.
CountryOutcome CheckCountry(FlashSession& session);
