/*
 * Builds the four COM rows from the command line and the machine's port list, and prints them.
 * MapComPorts makes the mapping that the other functions take; ComPaths reduces it to paths, and
 * PortListText extends ComMappingText with the ports no row uses. An empty Path marks a row
 * without a device throughout.
 */
#include "frontends/port_mapping.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/posix/device_path.h"
#include "platform/posix/linux/serial_port_list.h"

namespace {

// What the port list says about a device the user named, when it lists it.
std::string DescriptionOf(const std::vector<SerialPortInfo>& ports, const std::string& path) {
  for (const SerialPortInfo& p : ports) {
    // The paths may differ in spelling, so SameDevice is asked when the text does not match.
    if (p.Path == path || SameDevice(p.Path, path)) return p.Description;
  }
  return "given on the command line";
}

}  // namespace

ComMapping MapComPorts(const SystemTree& tree, const std::array<std::string, 4>& givenPaths, const std::string& port) {
  const std::vector<SerialPortInfo> ports = ListSerialPorts(tree);
  ComMapping mapping;
  // A single port takes COM1 and leaves the other three rows empty; givenPaths and the defaults
  // are not looked at.
  if (!port.empty()) {
    const std::string path = AbsoluteDevicePath(port);
    mapping[0] = ComRow{path, DescriptionOf(ports, path), true};
    return mapping;
  }
  const std::vector<SerialPortInfo> defaults = DefaultComPorts(tree);
  for (std::size_t n = 0; n < mapping.size(); ++n) {
    if (!givenPaths[n].empty()) {
      const std::string path = AbsoluteDevicePath(givenPaths[n]);
      mapping[n] = ComRow{path, DescriptionOf(ports, path), true};
    } else if (n < defaults.size()) {
      // Defaults go by position: a path given for COM2 displaces the second default, which does
      // not move on to COM3.
      mapping[n] = ComRow{defaults[n].Path, defaults[n].Description, false};
    }
  }
  return mapping;
}

std::array<std::string, 4> ComPaths(const ComMapping& mapping) {
  return {mapping[0].Path, mapping[1].Path, mapping[2].Path, mapping[3].Path};
}

std::string ComMappingText(const ComMapping& mapping) {
  std::string text;
  for (std::size_t n = 0; n < mapping.size(); ++n) {
    const ComRow& row = mapping[n];
    text += "COM" + std::to_string(n + 1) + "  ";
    text += row.Path.empty() ? "-  no device" : row.Path + "  " + row.Description;
    text += '\n';
  }
  return text;
}

std::string PortListText(const SystemTree& tree, const ComMapping& mapping) {
  std::string text = ComMappingText(mapping);
  for (const SerialPortInfo& port : ListSerialPorts(tree)) {
    const bool mapped = std::any_of(mapping.begin(), mapping.end(), [&port](const ComRow& row) {
      // Rows without a device are ruled out before any path is compared.
      return !row.Path.empty() && (row.Path == port.Path || SameDevice(row.Path, port.Path));
    });
    // As wide as "COMn  ", so the paths stand in one column.
    if (!mapped) text += "-     " + port.Path + "  " + port.Description + "  not one of COM1..COM4\n";
  }
  return text;
}

std::string SystemTreeRoot() {
  const char* root = std::getenv("PELMORA_SYSTEM_ROOT");
  // A variable that is set but empty counts as not set.
  return root != nullptr && *root != '\0' ? root : "/";
}
