#include "frontends/mapped_serial_devices.h"

#include <array>

#include "platform/qt/qt_serial_device.h"
#include "platform/serial/serial_open_error.h"

namespace {

// Never a device (nothing lives below a character device), so a row without one can never be
// taken for the same device as another.
constexpr const char* NoDevicePath = "/dev/null/no-device";

std::array<std::string, 4> LinePaths(const ComMapping& mapping) {
  std::array<std::string, 4> paths;
  for (std::size_t n = 0; n < paths.size(); ++n) paths[n] = mapping[n].Path.empty() ? NoDevicePath : mapping[n].Path;
  return paths;
}

}  // namespace

MappedSerialDevices::MappedSerialDevices(const ComMapping& mapping)
    : Mapping(mapping), Lines(std::make_unique<QtSerialDeviceFactory>(LinePaths(mapping))) {}

MappedSerialDevices::~MappedSerialDevices() = default;

std::unique_ptr<SerialDevice> MappedSerialDevices::Open(int comNumber, const SerialSettings& settings) {
  if (comNumber >= 1 && comNumber <= 4 && Mapping[static_cast<std::size_t>(comNumber - 1)].Path.empty()) {
    throw SerialOpenError::Of(comNumber, "", SerialOpenFailure::Missing);
  }
  return Lines->Open(comNumber, settings);
}
