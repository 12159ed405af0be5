#pragma once
// COM1..COM4 on the tty devices a COM mapping names. A row without a device is refused as missing,
// without a path, the way a port that is not there is; one device under two COM numbers opens
// under the first alone; the others are claimed against other copies of this utility (a kept
// claim outlives the close) and open as a TermiosLine at 115200 8N1 with RTS/CTS flow control,
// served by the loop the program runs.
#include <array>
#include <memory>
#include <string>

#include "platform/loop/event_loop.h"
#include "platform/loop/fd_watcher.h"
#include "platform/serial/port_claims.h"
#include "platform/serial/serial_device.h"

class TtyDevices : public SerialDeviceFactory {
 public:
  // paths[n] is the device of COM(n+1), empty for none; a relative path is taken from the current
  // directory. watcher is usually loop itself.
  TtyDevices(EventLoop& loop, FdWatcher& watcher, std::array<std::string, 4> paths);

  // Raises SerialOpenError (kind and reason). A COM number whose device an earlier one already
  // names is refused as SameDevice, so one device is never probed twice.
  std::unique_ptr<SerialDevice> Open(int comNumber, const SerialSettings& settings) override;
  void KeepClaim(int comNumber) override { Claims.Keep(comNumber); }
  void ReleaseClaims() override { Claims.ReleaseAll(); }
  const std::string& PathOf(int comNumber) const;
  // The earlier COM number that reaches the same device as comNumber, 0 when there is none.
  int SameDeviceAs(int comNumber) const;

 private:
  EventLoop& Loop;
  FdWatcher& Watcher;
  std::array<std::string, 4> Paths;
  PortClaims Claims;
};
