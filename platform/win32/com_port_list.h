#pragma once
// The machine's COM ports, as the registry's device map lists them, with the names Device
// Manager shows where it has one; in the order of their numbers (COM2 before COM10).
#include <map>
#include <string>
#include <utility>
#include <vector>

struct ComPortInfo {
  std::string Name;         // "COM7"
  std::string Description;  // "USB Serial Port (COM7)", else the driver's device ("\Device\Serial0")
};

// Where the list comes from; the machine's own is read by SystemComPorts, a test hands in its own.
class ComPortSource {
 public:
  virtual ~ComPortSource() = default;
  // HKLM\HARDWARE\DEVICEMAP\SERIALCOMM: (device, port name) for each value.
  virtual std::vector<std::pair<std::string, std::string>> DeviceMap() const = 0;
  // The ports class of devices that are present: port name -> friendly name.
  virtual std::map<std::string, std::string> FriendlyNames() const = 0;
};

// The registry and SetupAPI of this machine.
class SystemComPorts : public ComPortSource {
 public:
  std::vector<std::pair<std::string, std::string>> DeviceMap() const override;
  std::map<std::string, std::string> FriendlyNames() const override;
};

std::vector<ComPortInfo> ListComPorts(const ComPortSource& source);
// This machine's.
std::vector<ComPortInfo> ListComPorts();
