#pragma once
// The serial ports this machine has, for the default COM1..COM4: built-in UARTs that exist, then USB
// serial adapters, then USB modems, each kind by number. The kernel's consoles are left out, since
// probing one would type "AT" into it.
#include <array>
#include <string>
#include <vector>

#include "platform/posix/linux/system_tree.h"

struct SerialPortInfo {
  std::string Name;         // ttyUSB0
  std::string Path;         // /dev/ttyUSB0
  std::string Description;  // "16550A UART", "USB modem (0572:1340, 0001)"
};

// Every port with a device behind it, in the order COM numbers are given.
std::vector<SerialPortInfo> ListSerialPorts(const SystemTree& tree);
// The first four of them: index 0 is COM1. Fewer when the machine has fewer.
std::vector<SerialPortInfo> DefaultComPorts(const SystemTree& tree);
// "16550A" for the serial core's type number 4; "UART type 99" for one we do not know.
std::string UartTypeName(int type);
// The tty names /proc/consoles lists ("ttyS0 -W- (EC p a) 4:64" gives ttyS0).
std::vector<std::string> ConsoleNames(const SystemTree& tree);
