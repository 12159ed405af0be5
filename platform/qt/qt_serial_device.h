#pragma once
// The real serial line: COM1..COM4 on the tty devices the front end names (by default
// /dev/ttyS0../dev/ttyS3), through QSerialPort at 115200 8N1 with RTS/CTS flow control.
#include <array>
#include <memory>
#include <string>

#include "platform/serial_device.h"

class QtSerialDeviceFactory : public SerialDeviceFactory {
 public:
  static std::array<std::string, 4> DefaultPaths();

  explicit QtSerialDeviceFactory(std::array<std::string, 4> paths = DefaultPaths());

  std::unique_ptr<SerialDevice> Open(int comNumber, const SerialSettings& settings) override;
  const std::string& PathOf(int comNumber) const;

 private:
  std::array<std::string, 4> Paths;
};
