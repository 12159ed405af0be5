#pragma once
// Finding the modems: the probe of one serial port, which identifies the modem there by the product
// name it reports, and the country check of the chosen modem before it is flashed.
class TForm1;

// Probes COMn (1 to 4): shows what it found in row n, logs it, sets the port's flags and
// ModemCount, ticks the row's box for an identified modem. Whatever goes wrong on the line ends up
// as "No modem found." in the row; no error leaves the probe. Last of all it sets the next step,
// switches the sequencer's timer on and closes the port. A row number outside 1 to 4 is a
// program fault and raises ERangeError before anything is done.
void ProbeComPort(TForm1& form, int n);

// Asks the modem on SelectedPort for its country code, once per allowed country among the first
// 25, and sets CountryMismatch when it confirms none (a build allowing country 0 alone accepts
// every modem). Leaves the port open. Errors of the line pass on to the caller.
void CheckCountry(TForm1& form);
