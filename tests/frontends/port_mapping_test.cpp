// Which device each COM number stands for: the machine's own ports by default, --comN for one row,
// --port for COM1 alone, relative paths from the current directory, and the --list-ports text.
#include "frontends/port_mapping.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "tests/support/fake_system_tree.h"

namespace {

std::array<std::string, 4> PathsOf(const ComMapping& mapping) {
  return {mapping[0].Path, mapping[1].Path, mapping[2].Path, mapping[3].Path};
}

// A desk machine: the console on ttyS0, a real UART on ttyS1, an empty ttyS2, two adapters and a
// USB modem.
FakeTree DeskMachine() {
  FakeTree tree;
  tree.Uart("ttyS0", 4);
  tree.Uart("ttyS1", 4);
  tree.Uart("ttyS2", 0);
  tree.Usb("ttyUSB1", "067b", "2303", "", 2);
  tree.Usb("ttyUSB0", "0403", "6001", "A1B2", 1);
  tree.Usb("ttyACM0", "0572", "1340", "0001", 3);
  tree.Files["/proc/consoles"] = "ttyS0                -W- (EC  p a)    4:64\n";
  return tree;
}

TEST(PortMapping, DefaultIsTheMachinesPortsWithoutTheConsoleFirstFourOnly) {
  const ComMapping mapping = MapComPorts(DeskMachine(), {}, "");
  EXPECT_EQ(PathsOf(mapping), (std::array<std::string, 4>{"/dev/ttyS1", "/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/ttyACM0"}));
  EXPECT_EQ(mapping[0].Description, "16550A UART");
  EXPECT_EQ(mapping[1].Description, "USB serial adapter (0403:6001, A1B2)");
  EXPECT_EQ(mapping[3].Description, "USB modem (0572:1340, 0001)");
  for (const ComRow& row : mapping) EXPECT_FALSE(row.Given);
}

TEST(PortMapping, AMachineWithOnlyAUsbModemHasItAsCom1AndNoOtherDevice) {
  FakeTree tree;
  tree.Uart("ttyS0", 0);
  tree.Uart("ttyS1", 0);
  tree.Virtual("ttyS2");
  tree.Usb("ttyACM0", "0572", "1340", "", 1);
  const ComMapping mapping = MapComPorts(tree, {}, "");
  EXPECT_EQ(PathsOf(mapping), (std::array<std::string, 4>{"/dev/ttyACM0", "", "", ""}));
  EXPECT_EQ(ComMappingText(mapping),
            "COM1  /dev/ttyACM0  USB modem (0572:1340)\n"
            "COM2  -  no device\n"
            "COM3  -  no device\n"
            "COM4  -  no device\n");
}

TEST(PortMapping, ComNReplacesItsRowOnlyAndARelativePathIsTakenFromTheCurrentDirectory) {
  const std::string cwd = std::filesystem::current_path().string();
  const ComMapping mapping = MapComPorts(DeskMachine(), {"", "com2", "", "/dev/ttyS7"}, "");
  EXPECT_EQ(PathsOf(mapping), (std::array<std::string, 4>{"/dev/ttyS1", cwd + "/com2", "/dev/ttyUSB1", "/dev/ttyS7"}));
  EXPECT_FALSE(mapping[0].Given);
  EXPECT_TRUE(mapping[1].Given);
  EXPECT_TRUE(mapping[3].Given);
  EXPECT_EQ(mapping[1].Description, "given on the command line");
}

TEST(PortMapping, PortMakesItsDeviceCom1AndLeavesTheOtherRowsWithout) {
  const ComMapping mapping = MapComPorts(DeskMachine(), {}, "/dev/ttyACM0");
  EXPECT_EQ(PathsOf(mapping), (std::array<std::string, 4>{"/dev/ttyACM0", "", "", ""}));
  EXPECT_TRUE(mapping[0].Given);
  EXPECT_EQ(ComMappingText(mapping).substr(0, 22), "COM1  /dev/ttyACM0  US");
}

// Ports past the fourth, and ports a --comN or --port pushed out of the rows, are listed after
// them: a user looking for the device to name must find every one.
TEST(PortMapping, ThePortListShowsEveryPortTheFourRowsLeaveOut) {
  FakeTree tree = DeskMachine();
  tree.Usb("ttyUSB3", "0403", "6015", "", 4);
  tree.Usb("ttyACM1", "0572", "1329", "0002", 5);
  const std::string s1 = "/dev/ttyS1  16550A UART", usb0 = "/dev/ttyUSB0  USB serial adapter (0403:6001, A1B2)",
                    usb1 = "/dev/ttyUSB1  USB serial adapter (067b:2303)",
                    usb3 = "/dev/ttyUSB3  USB serial adapter (0403:6015)",
                    acm0 = "/dev/ttyACM0  USB modem (0572:1340, 0001)", acm1 = "/dev/ttyACM1  USB modem (0572:1329, 0002)";
  const auto row = [](int n, const std::string& port) { return "COM" + std::to_string(n) + "  " + port + "\n"; };
  const auto other = [](const std::string& port) { return "-     " + port + "  not one of COM1..COM4\n"; };
  struct Case {
    const char* Name;
    std::array<std::string, 4> Given;
    std::string Port;
    std::string Text;
  };
  const Case cases[] = {
      {"past the fourth", {}, "", row(1, s1) + row(2, usb0) + row(3, usb1) + row(4, usb3) + other(acm0) + other(acm1)},
      {"--com2 pushes its port out",
       {"", "/dev/ttyACM1", "", ""},
       "",
       row(1, s1) + row(2, acm1) + row(3, usb1) + row(4, usb3) + other(usb0) + other(acm0)},
      {"--port leaves every other port out",
       {},
       "/dev/ttyUSB1",
       row(1, usb1) + "COM2  -  no device\nCOM3  -  no device\nCOM4  -  no device\n" + other(s1) + other(usb0) +
           other(usb3) + other(acm0) + other(acm1)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PortListText(tree, MapComPorts(tree, c.Given, c.Port)), c.Text) << c.Name;
  }
  // Four ports or fewer: the four rows alone, as before.
  const ComMapping desk = MapComPorts(DeskMachine(), {}, "");
  EXPECT_EQ(PortListText(DeskMachine(), desk), ComMappingText(desk));
}

TEST(PortMapping, NoPortsAtAllLeavesEveryRowWithoutADevice) {
  const ComMapping mapping = MapComPorts(FakeTree{}, {}, "");
  EXPECT_EQ(PathsOf(mapping), (std::array<std::string, 4>{}));
}

}  // namespace
