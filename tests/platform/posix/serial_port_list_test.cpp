// The default COM mapping from a machine's /sys and /proc: which ttys have hardware behind them,
// their order, the consoles left out, and each port's description.
#include "platform/posix/linux/serial_port_list.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "tests/support/fake_system_tree.h"

namespace {

// Reduces a port list to its device paths in list order, so that one comparison checks both which
// ttys were kept and how they were sorted.
std::vector<std::string> Paths(const std::vector<SerialPortInfo>& ports) {
  std::vector<std::string> paths;
  for (const SerialPortInfo& p : ports) paths.push_back(p.Path);
  return paths;
}

TEST(SerialPortList, UartsThenAdaptersThenModemsEachByNumberWithoutConsolesOrEmptyUarts) {
  FakeTree tree;
  tree.Uart("ttyS0", 4);  // the console
  tree.Uart("ttyS1", 0);  // a node with no UART
  tree.Uart("ttyS10", 4);
  // Added after ttyS10 on purpose: the expected order puts ttyS2 first, which neither insertion
  // order nor a plain text sort would give.
  tree.Uart("ttyS2", 4);
  tree.Usb("ttyACM0", "0572", "1340", "0001", 3);
  // With an empty serial number the description ends after the vendor and product ids, with no
  // comma.
  tree.Usb("ttyUSB10", "0403", "6001", "", 2);
  tree.Usb("ttyUSB2", "067b", "2303", "A1B2", 1);
  tree.Virtual("ttyS3");
  tree.Virtual("tty1");
  tree.Files["/proc/consoles"] = "ttyS0                -W- (EC  p a)    4:64\ntty0                 -WU (E     )    4:1\n";

  const std::vector<SerialPortInfo> all = ListSerialPorts(tree);
  EXPECT_EQ(Paths(all), (std::vector<std::string>{"/dev/ttyS2", "/dev/ttyS10", "/dev/ttyUSB2", "/dev/ttyUSB10",
                                                  "/dev/ttyACM0"}));
  // Stops the test here on a wrong count, since the lines below index up to all[4].
  ASSERT_EQ(all.size(), 5u);
  EXPECT_EQ(all[0].Description, "16550A UART");
  EXPECT_EQ(all[2].Description, "USB serial adapter (067b:2303, A1B2)");
  EXPECT_EQ(all[3].Description, "USB serial adapter (0403:6001)");
  EXPECT_EQ(all[4].Description, "USB modem (0572:1340, 0001)");
  EXPECT_EQ(all[4].Name, "ttyACM0");

  // The full list has five ports, but the default mapping holds four here: the modem, sorted last,
  // is the one left out.
  EXPECT_EQ(Paths(DefaultComPorts(tree)),
            (std::vector<std::string>{"/dev/ttyS2", "/dev/ttyS10", "/dev/ttyUSB2", "/dev/ttyUSB10"}));
}

TEST(SerialPortList, AMachineWithOnlyAUsbModemHasItAsCom1) {
  FakeTree tree;
  tree.Uart("ttyS0", 4);
  tree.Uart("ttyS1", 0);
  tree.Usb("ttyACM0", "0572", "1340", "", 1);
  tree.Files["/proc/consoles"] = "ttyS0                -W- (EC  p a)    4:64\n";
  // The console ttyS0 and the UART-less ttyS1 both drop out, so the modem moves up to the first
  // place.
  const std::vector<SerialPortInfo> ports = DefaultComPorts(tree);
  ASSERT_EQ(ports.size(), 1u);
  EXPECT_EQ(ports[0].Path, "/dev/ttyACM0");
  EXPECT_EQ(ports[0].Description, "USB modem (0572:1340)");
}

TEST(SerialPortList, NoConsolesFileAndNoPortsAtAll) {
  FakeTree tree;
  tree.Virtual("tty0");
  EXPECT_TRUE(ListSerialPorts(tree).empty());
  // The same tree still has no /proc/consoles, so nothing marks ttyS0 as a console and it is
  // listed.
  tree.Uart("ttyS0", 4);
  EXPECT_EQ(Paths(ListSerialPorts(tree)), std::vector<std::string>{"/dev/ttyS0"});
}

TEST(SerialPortList, UartTypeNamesAndConsoleNames) {
  EXPECT_EQ(UartTypeName(4), "16550A");
  EXPECT_EQ(UartTypeName(1), "8250");
  EXPECT_EQ(UartTypeName(99), "UART type 99");
  FakeTree tree;
  tree.Files["/proc/consoles"] = "ttyS0 -W- (EC p a) 4:64\nttyUSB1 -W- (E p ) 188:1\n";
  // Only the first word of each line is the name; the flags after it vary in spacing.
  EXPECT_EQ(ConsoleNames(tree), (std::vector<std::string>{"ttyS0", "ttyUSB1"}));
}

TEST(SerialPortList, ResolvesLinksInsideLinkedDirectories) {
  FakeTree tree;
  tree.Links["/a/b"] = "../c/d";
  tree.Links["/c/d/e"] = "../f";  // relative to /c/d, where the link lies, not to /a/b
  // /a/b leads to /c/d, e inside it leads to /c/f, and the remaining g is appended although the
  // tree has no entry for it.
  EXPECT_EQ(ResolveInTree(tree, "/a/b/e/g"), "/c/f/g");
  // The dot is dropped and x is cancelled by the dot-dot, which leaves /a/b to be followed.
  EXPECT_EQ(ResolveInTree(tree, "/a/./x/../b"), "/c/d");
  tree.Links["/loop"] = "/loop";
  EXPECT_EQ(ResolveInTree(tree, "/loop/x"), "/loop/x");  // a link cycle ends instead of spinning
}

// The real tree reader on a copy of the layout on disk.
TEST(SerialPortList, RealTreeBelowADirectory) {
  // The process id keeps test processes running at the same time out of each other's tree.
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("pelmora-sys-" + std::to_string(::getpid()));
  const std::filesystem::path dev = root / "sys/devices/pci0000:00/usb1/1-1";
  std::filesystem::create_directories(dev / "1-1:1.0/tty/ttyACM3");
  std::filesystem::create_directories(root / "sys/class/tty");
  std::filesystem::create_directories(root / "proc");
  std::ofstream(dev / "idVendor") << "0572\n";
  std::ofstream(dev / "idProduct") << "1340\n";
  std::filesystem::create_symlink("../../devices/pci0000:00/usb1/1-1/1-1:1.0/tty/ttyACM3", root / "sys/class/tty/ttyACM3");
  // Three levels up from ttyACM3 is the 1-1 directory, so the link ends at the interface directory
  // 1-1:1.0, whose parent holds idVendor and idProduct.
  std::filesystem::create_symlink("../../../1-1:1.0", dev / "1-1:1.0/tty/ttyACM3/device");
  std::ofstream(root / "proc/consoles") << "tty0 -WU (E ) 4:1\n";
  const RealSystemTree tree(root.string());
  const std::vector<SerialPortInfo> ports = ListSerialPorts(tree);
  ASSERT_EQ(ports.size(), 1u);
  // The reported path carries no root prefix, and the copy has no /dev node for it.
  EXPECT_EQ(ports[0].Path, "/dev/ttyACM3");
  EXPECT_EQ(ports[0].Description, "USB modem (0572:1340)");
  std::filesystem::remove_all(root);
}

}  // namespace
