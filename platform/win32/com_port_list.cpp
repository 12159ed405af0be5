#include "platform/win32/com_port_list.h"

#include <algorithm>
#include <cctype>
#include <tuple>

namespace {

// 7 for "COM7" (any case), 0 for a name that is not COMn: those go last.
unsigned long PortNumber(const std::string& name) {
  if (name.size() < 4 || name.size() > 7) return 0;
  if (std::toupper(static_cast<unsigned char>(name[0])) != 'C' || std::toupper(static_cast<unsigned char>(name[1])) != 'O' ||
      std::toupper(static_cast<unsigned char>(name[2])) != 'M') {
    return 0;
  }
  unsigned long number = 0;
  for (std::size_t i = 3; i < name.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return 0;
    number = number * 10 + static_cast<unsigned long>(name[i] - '0');
  }
  return number;
}

std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

std::vector<ComPortInfo> ListComPorts(const ComPortSource& source) {
  const std::map<std::string, std::string> friendly = source.FriendlyNames();
  std::vector<ComPortInfo> ports;
  for (const auto& [device, value] : source.DeviceMap()) {
    const std::string name = Trimmed(value);
    if (name.empty()) continue;
    // A port two drivers both claim is still one port.
    if (std::any_of(ports.begin(), ports.end(), [&](const ComPortInfo& p) { return p.Name == name; })) continue;
    const auto found = friendly.find(name);
    const std::string description = found != friendly.end() ? Trimmed(found->second) : "";
    ports.push_back({name, description.empty() ? device : description});
  }
  std::sort(ports.begin(), ports.end(), [](const ComPortInfo& a, const ComPortInfo& b) {
    const unsigned long na = PortNumber(a.Name);
    const unsigned long nb = PortNumber(b.Name);
    return std::make_tuple(na == 0, na, a.Name) < std::make_tuple(nb == 0, nb, b.Name);
  });
  return ports;
}

std::vector<ComPortInfo> ListComPorts() { return ListComPorts(SystemComPorts()); }
