#pragma once
// COM1..COM4 on the machine's COM ports a mapping names. A row without a port is refused as
// missing, the way a port that is not there is; one port under two COM numbers opens under the
// first alone; the others are claimed against other copies of this utility by a named object in
// the Global namespace (seen by copies under every logon; not every driver refuses a second open,
// and Wine's does not), and open without sharing at 115200 8N1 with RTS/CTS flow control, served
// by the program's real-time loop. A kept claim outlives the close.
#include <array>
#include <memory>
#include <string>

#include "platform/loop/event_loop.h"
#include "platform/serial/port_claims.h"
#include "platform/serial/serial_device.h"

class ComOpenCalls;
class RealTimeLoop;

class ComDevices : public SerialDeviceFactory {
 public:
  // names[n] is the port COM(n+1) opens: "COM7" or "\\.\COM12", empty for none. loop is the
  // real-time loop the program runs (the port's thread posts to it).
  ComDevices(EventLoop& loop, std::array<std::string, 4> names);
  // The same, with the calls that open a handle standing in for Windows'.
  ComDevices(EventLoop& loop, std::array<std::string, 4> names, ComOpenCalls& calls);
  ~ComDevices() override;

  // Raises SerialOpenError (kind and reason). A COM number whose port an earlier one already
  // names is refused as SameDevice, so one port is never probed twice.
  std::unique_ptr<SerialDevice> Open(int comNumber, const SerialSettings& settings) override;
  void KeepClaim(int comNumber) override { Claims.Keep(comNumber); }
  void ReleaseClaims() override { Claims.ReleaseAll(); }
  const std::string& NameOf(int comNumber) const;
  // The earlier COM number that names the same port as comNumber, 0 when there is none.
  int SameDeviceAs(int comNumber) const;

 private:
  RealTimeLoop& Loop;
  std::array<std::string, 4> Names;
  std::unique_ptr<ComOpenCalls> OwnCalls;
  ComOpenCalls& Calls;
  PortClaims Claims;
};

// The name of the object that claims the port at a device path: "Global\pelmora-flash-port-COM7".
std::string ComClaimName(const std::string& devicePath);

// The device path Windows opens for a port name: "COM7" and "\\.\COM7" give "\\.\COM7"; empty
// for a name that is not a device's (a path, a drive, nothing at all).
std::string ComDevicePath(const std::string& name);
