// The COM port list from a registry handed in (Wine does not keep the device map true), and that
// the machine's own can be read.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/com_port_list.h"

namespace {

// Hands ListComPorts both tables from memory, so a test sets the fields first and then lists.
class FakeRegistry : public ComPortSource {
 public:
  std::vector<std::pair<std::string, std::string>> DeviceMap() const override { return Map; }
  std::map<std::string, std::string> FriendlyNames() const override { return Friendly; }

  // Device path first, port name second; a vector, so one port name can stand under two devices
  // and the order is the test's own.
  std::vector<std::pair<std::string, std::string>> Map;
  // Keyed by port name, not by device path.
  std::map<std::string, std::string> Friendly;
};

// Plain pairs in the list's own order, so one comparison checks names, descriptions and sorting
// together.
std::vector<std::pair<std::string, std::string>> Rows(const std::vector<ComPortInfo>& ports) {
  std::vector<std::pair<std::string, std::string>> rows;
  for (const ComPortInfo& p : ports) rows.emplace_back(p.Name, p.Description);
  return rows;
}

TEST(ComPortList, ByNumberWithTheFriendlyNameWhereThereIsOne) {
  FakeRegistry registry;
  // Out of order on purpose: as text COM10 would sort before COM2. COM10 comes twice and must be
  // listed once, and the empty name must give no row.
  registry.Map = {{"\\Device\\VCP0", "COM10"},
                  {"\\Device\\Serial1", "COM2"},
                  {"\\Device\\CNCA0", "CNCA0"},
                  {"\\Device\\Serial0", "COM1"},
                  {"\\Device\\ProlificSerial0", "COM10"},
                  {"\\Device\\Empty", ""}};
  // COM2's blank name must fall back to its device path, and COM5, absent from the map, must not
  // appear.
  registry.Friendly = {{"COM10", "USB Serial Port (COM10)"}, {"COM2", " "}, {"COM5", "Gone (COM5)"}};
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"COM1", "\\Device\\Serial0"},
      {"COM2", "\\Device\\Serial1"},
      {"COM10", "USB Serial Port (COM10)"},
      {"CNCA0", "\\Device\\CNCA0"},
  };
  EXPECT_EQ(Rows(ListComPorts(registry)), expected);
}

TEST(ComPortList, NoDeviceMapIsNoPorts) {
  FakeRegistry registry;
  registry.Friendly = {{"COM3", "Communications Port (COM3)"}};
  EXPECT_TRUE(ListComPorts(registry).empty());
}

TEST(ComPortList, TheMachinesOwnListReads) {
  // A machine without ports passes too, since the loop body then never runs.
  for (const ComPortInfo& port : ListComPorts()) {
    EXPECT_FALSE(port.Name.empty());
    EXPECT_FALSE(port.Description.empty()) << port.Name;
  }
}

}  // namespace
