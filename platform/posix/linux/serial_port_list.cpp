#include "platform/posix/linux/serial_port_list.h"

#include <algorithm>
#include <optional>

namespace {

constexpr const char* ClassDir = "/sys/class/tty";
constexpr std::size_t MaxComPorts = 4;

// In the order their COM numbers come.
constexpr const char* Kinds[] = {"ttyS", "ttyUSB", "ttyACM"};

struct Candidate {
  int Kind;
  long Number;
  std::string Name;
};

std::optional<Candidate> Parse(const std::string& name) {
  for (int kind = 0; kind < static_cast<int>(std::size(Kinds)); ++kind) {
    const std::string prefix = Kinds[kind];
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string digits = name.substr(prefix.size());
    if (digits.size() > 6 || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      continue;
    }
    return Candidate{kind, std::stol(digits), name};
  }
  return std::nullopt;
}

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  std::size_t start = 0;
  while (start < text.size() && text[start] == ' ') ++start;
  return text.substr(start);
}

std::string Parent(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// "(0572:1340, 0001)" from the USB device above the tty's device; empty when there is none.
std::string UsbIds(const SystemTree& tree, const std::string& deviceDir) {
  for (std::string dir = deviceDir; dir != "/" && dir.rfind("/sys", 0) == 0; dir = Parent(dir)) {
    const std::optional<std::string> vendor = tree.ReadFile(dir + "/idVendor");
    if (!vendor) continue;
    std::string ids = Trimmed(*vendor) + ":" + Trimmed(tree.ReadFile(dir + "/idProduct").value_or(""));
    const std::string serial = Trimmed(tree.ReadFile(dir + "/serial").value_or(""));
    if (!serial.empty()) ids += ", " + serial;
    return " (" + ids + ")";
  }
  return {};
}

}  // namespace

std::string UartTypeName(int type) {
  static const char* const Names[] = {"unknown", "8250",     "16450", "16550", "16550A", "Cirrus", "16650",
                                      "16650V2", "16750",    "Startech", "16C950", "16654", "16850", "RSA",
                                      "NS16550A"};
  if (type >= 0 && type < static_cast<int>(std::size(Names))) return Names[type];
  return "UART type " + std::to_string(type);
}

std::vector<std::string> ConsoleNames(const SystemTree& tree) {
  std::vector<std::string> names;
  const std::string text = tree.ReadFile("/proc/consoles").value_or("");
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    const std::size_t nameEnd = line.find_first_of(" \t");
    const std::string name = line.substr(0, nameEnd);
    if (!name.empty()) names.push_back(name);
    at = end + 1;
  }
  return names;
}

std::vector<SerialPortInfo> ListSerialPorts(const SystemTree& tree) {
  std::vector<Candidate> found;
  for (const std::string& name : tree.ListDir(ClassDir)) {
    if (std::optional<Candidate> c = Parse(name)) found.push_back(*c);
  }
  std::sort(found.begin(), found.end(),
            [](const Candidate& a, const Candidate& b) { return a.Kind != b.Kind ? a.Kind < b.Kind : a.Number < b.Number; });
  const std::vector<std::string> consoles = ConsoleNames(tree);
  std::vector<SerialPortInfo> ports;
  for (const Candidate& c : found) {
    if (std::find(consoles.begin(), consoles.end(), c.Name) != consoles.end()) continue;
    const std::string entry = ResolveInTree(tree, std::string(ClassDir) + "/" + c.Name);
    // Without a device link there is no hardware behind the name (a platform placeholder).
    if (!tree.ReadLink(entry + "/device")) continue;
    std::string description;
    if (c.Kind == 0) {
      // The serial core creates ttyS nodes for UARTs it only might have; type 0 means none answered.
      const std::string type = Trimmed(tree.ReadFile(entry + "/type").value_or("0"));
      const int number = !type.empty() && std::all_of(type.begin(), type.end(), [](char ch) { return ch >= '0' && ch <= '9'; })
                             ? std::stoi(type.substr(0, 6))
                             : 0;
      if (number == 0) continue;
      description = UartTypeName(number) + " UART";
    } else {
      const std::string device = ResolveInTree(tree, entry + "/device");
      description = (c.Kind == 1 ? "USB serial adapter" : "USB modem") + UsbIds(tree, device);
    }
    ports.push_back(SerialPortInfo{c.Name, "/dev/" + c.Name, description});
  }
  return ports;
}

std::vector<SerialPortInfo> DefaultComPorts(const SystemTree& tree) {
  std::vector<SerialPortInfo> ports = ListSerialPorts(tree);
  if (ports.size() > MaxComPorts) ports.resize(MaxComPorts);
  return ports;
}
