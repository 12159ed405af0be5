#include "platform/posix/tty_devices.h"

#include <utility>

#include "platform/exceptions.h"
#include "platform/posix/device_path.h"
#include "platform/posix/port_claim.h"
#include "platform/posix/termios_line.h"
#include "platform/posix/tty_device.h"
#include "platform/serial/serial_open_error.h"

TtyDevices::TtyDevices(EventLoop& loop, FdWatcher& watcher, std::array<std::string, 4> paths)
    : Loop(loop), Watcher(watcher), Paths(std::move(paths)) {
  for (std::string& path : Paths) path = AbsoluteDevicePath(path);
}

const std::string& TtyDevices::PathOf(int comNumber) const {
  RangeChecked(comNumber, 1, 4, "COM port number");
  return Paths[static_cast<std::size_t>(comNumber - 1)];
}

int TtyDevices::SameDeviceAs(int comNumber) const {
  // A row without a device is never the same device as another.
  if (PathOf(comNumber).empty()) return 0;
  // The lowest match wins: if COM2 and COM4 share a device, this gives 2 for COM4 and 0 for COM2,
  // so COM2 can open.
  for (int earlier = 1; earlier < comNumber; ++earlier) {
    if (!PathOf(earlier).empty() && SameDevice(PathOf(earlier), PathOf(comNumber))) return earlier;
  }
  return 0;
}

std::unique_ptr<SerialDevice> TtyDevices::Open(int comNumber, const SerialSettings& settings) {
  if (comNumber < 1 || comNumber > 4) {
    throw Exception("cannot open COM" + std::to_string(comNumber) + ": only COM1 to COM4 are mapped to devices");
  }
  const std::string& path = PathOf(comNumber);
  if (path.empty()) throw SerialOpenError::Of(comNumber, "", SerialOpenFailure::Missing);
  if (const int earlier = SameDeviceAs(comNumber); earlier != 0) {
    throw SerialOpenError(comNumber, path, SerialOpenFailure::SameDevice, SameDeviceReason(earlier));
  }
  // A path that cannot be resolved gets no claim here: the line refuses it in its own words.
  const std::string resolved = ResolvedDevicePath(path);
  const std::string key = PortClaimKey(resolved);
  std::shared_ptr<PortClaim> claim;
  if (!key.empty()) {
    claim = std::static_pointer_cast<PortClaim>(
        Claims.Claim(comNumber, path, key, [&] { return std::shared_ptr<void>(PortClaim::Take(comNumber, path, resolved)); }));
  }
  return std::make_unique<TtyDevice>(Loop, Watcher, std::make_unique<TermiosLine>(comNumber, path, settings, claim));
}
