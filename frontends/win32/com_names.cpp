#include "messages/own_text.h"
#include "messages/text_encoding.h"
#include "frontends/win32/com_names.h"

#include <algorithm>
#include <cctype>

namespace {

// The number of a plain "COMn" (any case), 0 for any other name.
int ComNumberOf(const std::string& name) {
  if (name.size() < 4 || name.size() > 6) return 0;
  for (std::size_t i = 0; i < 3; ++i) {
    if (std::toupper(static_cast<unsigned char>(name[i])) != "COM"[i]) return 0;
  }
  if (name[3] == '0') return 0;
  int number = 0;
  for (std::size_t i = 3; i < name.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return 0;
    number = number * 10 + (name[i] - '0');
  }
  return number <= 255 ? number : 0;
}

std::string DescriptionOf(const std::vector<ComName>& listed, const std::string& name, const char* otherwise) {
  for (const ComName& port : listed) {
    if (port.Name == name && !port.Description.empty()) return port.Description;
  }
  return otherwise;
}

bool SameName(const std::string& a, const std::string& b) { return !a.empty() && ComNameOf(a) == ComNameOf(b); }

// A named port Windows does not list is missing; one that is no COM port at all ("\\.\CNCA0")
// may still open. Without a list, nothing can be told.
const char* GivenText(const std::vector<ComName>& listed, const std::string& name) {
  const bool missing = !listed.empty() && ComNumberOf(name) != 0 &&
                       std::none_of(listed.begin(), listed.end(), [&name](const ComName& port) { return SameName(port.Name, name); });
  return missing ? "given on the command line, but this computer has no such port" : "given on the command line";
}

}  // namespace

std::string ComNameOf(const std::string& typed) {
  std::string name = typed;
  if (name.rfind("\\\\.\\", 0) == 0 && ComNumberOf(name.substr(4)) != 0) name = name.substr(4);
  const int number = ComNumberOf(name);
  return number != 0 ? "COM" + std::to_string(number) : typed;
}

std::array<std::string, 4> RowNames(const WindowsPorts& ports) {
  std::array<std::string, 4> names;
  for (std::size_t n = 0; n < names.size(); ++n) names[n] = ports.Rows[n].Name;
  return names;
}

WindowsPorts MapWindowsPorts(const std::vector<ComName>& listed, const std::array<std::string, 4>& givenNames,
                             const std::string& port) {
  WindowsPorts ports;
  if (!port.empty()) {
    const std::string name = ComNameOf(port);
    ports.Rows[0] = ComName{name, DescriptionOf(listed, name, GivenText(listed, name)), true};
  } else {
    for (std::size_t n = 0; n < ports.Rows.size(); ++n) {
      if (!givenNames[n].empty()) {
        const std::string name = ComNameOf(givenNames[n]);
        ports.Rows[n] = ComName{name, DescriptionOf(listed, name, GivenText(listed, name)), true};
      } else {
        const std::string name = "COM" + std::to_string(n + 1);
        ports.Rows[n] = ComName{name, DescriptionOf(listed, name, "not listed by Windows"), false};
      }
    }
  }
  for (const ComName& listedPort : listed) {
    const bool mapped = std::any_of(ports.Rows.begin(), ports.Rows.end(),
                                    [&listedPort](const ComName& row) { return SameName(row.Name, listedPort.Name); });
    if (!mapped) ports.Others.push_back(listedPort);
  }
  // COM2 before COM10, as Device Manager lists them.
  std::stable_sort(ports.Others.begin(), ports.Others.end(), [](const ComName& a, const ComName& b) {
    return ComNumberOf(a.Name) < ComNumberOf(b.Name);
  });
  return ports;
}

std::string WindowsPortListText(const WindowsPorts& ports) {
  std::string text;
  for (std::size_t n = 0; n < ports.Rows.size(); ++n) {
    const ComName& row = ports.Rows[n];
    text += "COM" + std::to_string(n + 1) + "  ";
    text += row.Name.empty() ? "-  no device" : row.Name + "  " + row.Description;
    text += '\n';
  }
  for (const ComName& other : ports.Others) {
    // Windows' COM1..COM4 too, when the command line gave their rows other ports.
    const bool replaced = ComNumberOf(other.Name) >= 1 && ComNumberOf(other.Name) <= 4;
    text += "-     " + other.Name + "  " + (other.Description.empty() ? "" : other.Description + "  ") +
            (replaced ? "not searched: its row opens another port\n" : "not one of COM1..COM4\n");
  }
  return text;
}

std::string OtherPortsHint(const WindowsPorts& ports) {
  if (ports.Others.empty()) return {};
  std::string names;
  for (const ComName& other : ports.Others) {
    if (!names.empty()) names += ", ";
    names += other.Name;
    if (!other.Description.empty()) names += " (" + other.Description + ")";
  }
  return Fill(Cp1252ToUtf8(Tr("This computer has other COM ports: {1}. To flash a modem on one of them, start again "
                              "with --port and its name (--port {2}).")),
              {names, ports.Others.front().Name});
}
