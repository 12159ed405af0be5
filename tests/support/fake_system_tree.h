#pragma once
// A machine's /sys and /proc as a test makes them: tty class entries, UARTs, USB ttys, consoles.
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/posix/linux/system_tree.h"

// A machine described by its files and links; directories are whatever lies above them.
class FakeTree : public SystemTree {
 public:
  std::optional<std::string> ReadFile(const std::string& path) const override {
    const auto it = Files.find(path);
    if (it == Files.end()) return std::nullopt;
    return it->second;
  }
  std::vector<std::string> ListDir(const std::string& path) const override {
    std::set<std::string> names;
    const std::string prefix = path + "/";
    for (const auto* table : {&Files, &Links}) {
      for (const auto& [p, _] : *table) {
        if (p.rfind(prefix, 0) != 0) continue;
        const std::string rest = p.substr(prefix.size());
        names.insert(rest.substr(0, rest.find('/')));
      }
    }
    return {names.begin(), names.end()};
  }
  std::optional<std::string> ReadLink(const std::string& path) const override {
    const auto it = Links.find(path);
    if (it == Links.end()) return std::nullopt;
    return it->second;
  }

  // A built-in UART as the serial core shows it: a class link to the device's tty directory.
  void Uart(const std::string& name, int type) {
    const std::string dir = "/sys/devices/platform/serial8250/tty/" + name;
    Links["/sys/class/tty/" + name] = "../../devices/platform/serial8250/tty/" + name;
    Links[dir + "/device"] = "../../../serial8250";
    Files[dir + "/type"] = std::to_string(type) + "\n";
  }
  // A tty without hardware: the class entry, no device link.
  void Virtual(const std::string& name) {
    Links["/sys/class/tty/" + name] = "../../devices/virtual/tty/" + name;
    Files["/sys/devices/virtual/tty/" + name + "/dev"] = "4:1\n";
  }
  // A USB tty below its interface, the ids on the USB device above it.
  void Usb(const std::string& name, const std::string& vendor, const std::string& product, const std::string& serial,
           int bus) {
    const std::string usb = "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-" + std::to_string(bus);
    const std::string iface = usb + "/1-" + std::to_string(bus) + ":1.0";
    const bool acm = name.rfind("ttyACM", 0) == 0;
    const std::string ttyDir = acm ? iface + "/tty/" + name : iface + "/" + name + "/tty/" + name;
    Links["/sys/class/tty/" + name] = "../../devices" + ttyDir.substr(std::string("/sys/devices").size());
    Links[ttyDir + "/device"] = acm ? "../../../1-" + std::to_string(bus) + ":1.0" : "../../../" + name;
    Files[usb + "/idVendor"] = vendor + "\n";
    Files[usb + "/idProduct"] = product + "\n";
    if (!serial.empty()) Files[usb + "/serial"] = serial + "\n";
  }

  std::map<std::string, std::string> Files;
  std::map<std::string, std::string> Links;
};
