#pragma once
// The real serial line: COM1..COM4 on the tty devices the front end names (by default
// /dev/ttyS0../dev/ttyS3), a TermiosLine at 115200 8N1 with RTS/CTS flow control, read and
// written when the Qt event loop sees the descriptor ready.
#include <array>
#include <memory>
#include <string>

#include "platform/serial/serial_device.h"

class QtSerialDeviceFactory : public SerialDeviceFactory {
 public:
  static std::array<std::string, 4> DefaultPaths();

  // An empty path stands for COMn's default device; a relative one is taken from the current
  // directory.
  explicit QtSerialDeviceFactory(std::array<std::string, 4> paths = DefaultPaths());

  // Raises SerialOpenError (kind and reason). A COM number whose device an earlier one already
  // names is refused as SameDevice, so one device is never probed twice.
  std::unique_ptr<SerialDevice> Open(int comNumber, const SerialSettings& settings) override;
  const std::string& PathOf(int comNumber) const;
  // The earlier COM number that reaches the same device as comNumber, 0 when there is none.
  int SameDeviceAs(int comNumber) const;

 private:
  std::array<std::string, 4> Paths;
};
