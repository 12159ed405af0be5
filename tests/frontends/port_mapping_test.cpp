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

TEST(PortMapping, NoPortsAtAllLeavesEveryRowWithoutADevice) {
  const ComMapping mapping = MapComPorts(FakeTree{}, {}, "");
  EXPECT_EQ(PathsOf(mapping), (std::array<std::string, 4>{}));
}

}  // namespace
