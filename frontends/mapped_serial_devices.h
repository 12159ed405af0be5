#pragma once
// The serial devices of a COM mapping: a row with no device is refused as missing, without a
// path, the way a port that is not there is; the others open on the termios line.
#include <memory>
#include <string>

#include "frontends/port_mapping.h"
#include "platform/serial/serial_device.h"

class QtSerialDeviceFactory;

class MappedSerialDevices : public SerialDeviceFactory {
 public:
  explicit MappedSerialDevices(const ComMapping& mapping);
  ~MappedSerialDevices() override;

  std::unique_ptr<SerialDevice> Open(int comNumber, const SerialSettings& settings) override;

 private:
  ComMapping Mapping;
  std::unique_ptr<QtSerialDeviceFactory> Lines;
};
