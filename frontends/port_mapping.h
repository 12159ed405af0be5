#pragma once
// Which device each of COM1..COM4 stands for: the machine's own serial ports by default, one row
// replaced by --comN, or a single device as COM1 with --port.
#include <array>
#include <string>

#include "platform/posix/linux/system_tree.h"

struct ComRow {
  std::string Path;         // absolute; empty when the row has no device
  std::string Description;  // "16550A UART", "USB modem (0572:1340, 0001)", or how the row came
  bool Given = false;       // named on the command line
};

using ComMapping = std::array<ComRow, 4>;

// The device of each row, empty where a row has none.
std::array<std::string, 4> ComPaths(const ComMapping& mapping);

// givenPaths: --comN as typed (empty where not given); port: --port (empty when not given). A
// relative path is taken from the current directory.
ComMapping MapComPorts(const SystemTree& tree, const std::array<std::string, 4>& givenPaths, const std::string& port);

// "COM1  /dev/ttyS0  16550A UART", one row a line; a row with no device says so.
std::string ComMappingText(const ComMapping& mapping);

// What --list-ports prints: the four rows of ComMappingText, then every other port the machine
// has, none left out ("-     /dev/ttyUSB3  USB serial adapter (0403:6001)  not one of COM1..COM4"),
// so a port past the fourth, or one that --comN or --port displaced, can still be found and named.
std::string PortListText(const SystemTree& tree, const ComMapping& mapping);

// The root of the system tree the port list reads: $PELMORA_SYSTEM_ROOT when set (a copy of /sys
// and /proc made for a test), else "/".
std::string SystemTreeRoot();
