#include "platform/serial/port_claims.h"

#include "platform/exceptions.h"
#include "platform/serial/serial_open_error.h"

PortClaims::Entry& PortClaims::Of(int comNumber) {
  return Entries[static_cast<std::size_t>(RangeChecked(comNumber, 1, 4, "COM port number") - 1)];
}

std::shared_ptr<void> PortClaims::Claim(int comNumber, const std::string& path, const std::string& key,
                                        const std::function<std::shared_ptr<void>()>& take) {
  Entry& entry = Of(comNumber);
  // Another port under this number now (a mapping changed): the old claim goes.
  if (entry.Key != key) entry = Entry{};
  if (!entry.Open.expired()) throw SerialOpenError::Of(comNumber, path, SerialOpenFailure::InUse);
  std::shared_ptr<void> claim = entry.Held.lock();
  if (!claim) {
    claim = take();
    if (!claim) return nullptr;
    entry.Key = key;
    entry.Held = claim;
  }
  // What the device holds: the claim, and the sign that the port is open.
  auto open = std::make_shared<std::shared_ptr<void>>(claim);
  entry.Open = open;
  return std::shared_ptr<void>(open, claim.get());
}

void PortClaims::Keep(int comNumber) {
  Entry& entry = Of(comNumber);
  entry.Kept = entry.Held.lock();
}

void PortClaims::ReleaseAll() {
  for (Entry& entry : Entries) entry.Kept.reset();
}
