#pragma once
// Finding the modems: the probe of one serial port, which identifies the modem there by the product
// name it reports, and the country check of the chosen modem before it is flashed.
#include <string>

#include "state/port_info.h"

class FlashSession;

// What the probe of one port found. The caller writes it into the state record.
struct ProbeOutcome {
  PortInfo Port;            // the port's record as the probe left it
  bool Identified = false;  // the product answered: one more modem to count
  std::string CaughtError;  // what the guarded block caught, empty when nothing went wrong
};

// Probes COMn (1 to 4), starting from the port's current record: shows what it found in row n,
// logs it and ticks the row's box for an identified modem. Whatever goes wrong on the line ends up
// as "No modem found." in the row, its text in the outcome; no error leaves the probe. The port
// is left selected, perhaps open: the caller closes it once it has moved the sequencer on. A row
// number outside 1 to 4 is a program fault and raises ERangeError before anything is done.
ProbeOutcome ProbeComPort(FlashSession& session, int n);

// Asks the modem on SelectedPort for its country code, once per allowed country among the first
// 25, and sets CountryMismatch when it confirms none (a build allowing country 0 alone accepts
// every modem). Leaves the port open. Errors of the line pass on to the caller.
void CheckCountry(FlashSession& session);
