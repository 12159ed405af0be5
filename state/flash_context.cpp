/*
 * Guards access to the port records and clears what a search learnt; settings such as the trailer
 * and the command line outlast both resets.
 */
#include "state/flash_context.h"

#include "platform/exceptions.h"

PortInfo& FlashContext::Ports(int n) {
  if (n < 1 || n > 4) ThrowRangeError(n, 1, 4, "port number");
  // Ports count from 1, the array from 0: port 4 is element 3.
  return PortRecords[static_cast<std::size_t>(n - 1)];
}

void FlashContext::ResetOnShow() {
  Step = FlashStep::StartUp;
  ModemCount = 0;
  SelectedPort = 0;
  PortRecords = {};
  IntegrityFailureCode = 0;
  CheckedMainDigest.clear();
}

void FlashContext::ResetOnStartOver() {
  ResetOnShow();
  CountryMismatch = false;
}
