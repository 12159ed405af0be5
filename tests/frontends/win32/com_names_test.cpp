// Which Windows port each of COM1..COM4 opens, and what the user is told about the others.
#include "frontends/win32/com_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Each name is looked up and compared as plain text. COM with a number comes out in capitals
// without the device prefix, so "\\.\com3" gives "COM3", while "\\.\CNCA0" keeps its prefix
// because it is not a COM name.
TEST(WindowsComNames, EverySpellingOfAComPortIsThatPort) {
  const struct {
    const char* typed;
    const char* name;
  } cases[] = {
      {"COM7", "COM7"},          {"com7", "COM7"},          {"\\\\.\\COM12", "COM12"}, {"\\\\.\\com3", "COM3"},
      {"COM255", "COM255"},      {"COM256", "COM256"},      {"COM0", "COM0"},          {"COM07", "COM07"},
      {"\\\\.\\CNCA0", "\\\\.\\CNCA0"}, {"COMX", "COMX"},
  };
  // The typed spelling is streamed into the failure text, as the loop would otherwise not tell
  // which row of the table failed.
  for (const auto& c : cases) EXPECT_EQ(ComNameOf(c.typed), c.name) << c.typed;
}

TEST(WindowsComNames, TheRowsAreWindowsOwnComPortsUnlessTheCommandLineNamesOthers) {
  // COM10 stands before COM7 on purpose: neither the given order nor a text sort would yield the
  // order expected of Others below.
  const std::vector<ComName> listed = {{"COM10", "USB Serial Port", false},
                                       {"COM1", "Communications Port", false},
                                       {"COM7", "USB modem", false}};
  WindowsPorts ports = MapWindowsPorts(listed, {}, "");
  EXPECT_EQ(RowNames(ports), (std::array<std::string, 4>{"COM1", "COM2", "COM3", "COM4"}));
  EXPECT_EQ(ports.Rows[0].Description, "Communications Port");
  EXPECT_EQ(ports.Rows[1].Description, "not listed by Windows");
  ASSERT_EQ(ports.Others.size(), 2u);
  EXPECT_EQ(ports.Others[0].Name, "COM7");  // by number, not as text
  EXPECT_EQ(ports.Others[1].Name, "COM10");

  // The second of the four names fills the second row. COM7 thereby leaves Others, which shrinks
  // from two entries to one.
  ports = MapWindowsPorts(listed, {"", "com7", "", ""}, "");
  EXPECT_EQ(RowNames(ports), (std::array<std::string, 4>{"COM1", "COM7", "COM3", "COM4"}));
  EXPECT_TRUE(ports.Rows[1].Given);
  EXPECT_EQ(ports.Rows[1].Description, "USB modem");
  ASSERT_EQ(ports.Others.size(), 1u);
  EXPECT_EQ(ports.Others[0].Name, "COM10");

  // A single port, given as the last argument, takes the first row and leaves the other three
  // empty instead of falling back to COM2..COM4.
  ports = MapWindowsPorts(listed, {}, "\\\\.\\COM10");
  EXPECT_EQ(RowNames(ports), (std::array<std::string, 4>{"COM10", "", "", ""}));
  EXPECT_EQ(ports.Others.size(), 2u);  // COM1 and COM7 are not probed now
}

TEST(WindowsComNames, ThePortListAndTheHintNameTheOtherPorts) {
  // COM9 is given first and has no description, so this checks both the sorting by number and that
  // an empty description leaves neither brackets nor a gap.
  const WindowsPorts ports = MapWindowsPorts({{"COM9", "", false}, {"COM5", "USB Serial Port", false}}, {}, "");
  EXPECT_EQ(WindowsPortListText(ports),
            "COM1  COM1  not listed by Windows\n"
            "COM2  COM2  not listed by Windows\n"
            "COM3  COM3  not listed by Windows\n"
            "COM4  COM4  not listed by Windows\n"
            "-     COM5  USB Serial Port  not one of COM1..COM4\n"
            "-     COM9  not one of COM1..COM4\n");
  EXPECT_EQ(OtherPortsHint(ports),
            "This computer has other COM ports: COM5 (USB Serial Port), COM9. To flash a modem on one of them, start "
            "again with --port and its name (--port COM5).");
  // COM2 already has a row, so nothing is left over and the hint is empty.
  EXPECT_EQ(OtherPortsHint(MapWindowsPorts({{"COM2", "", false}}, {}, "")), "");
  // A named row is that row; one Windows does not list is missing; Windows' own COM3, replaced,
  // is not searched.
  EXPECT_EQ(WindowsPortListText(MapWindowsPorts({{"COM3", "", false}, {"COM7", "USB Serial Port", false}},
                                                {"", "COM7", "COM9", ""}, "")),
            "COM1  COM1  not listed by Windows\n"
            "COM2  COM7  USB Serial Port\n"
            "COM3  COM9  given on the command line, but this computer has no such port\n"
            "COM4  COM4  not listed by Windows\n"
            "-     COM3  not searched: its row opens another port\n");
  // With a single port named, even an empty list from Windows does not mark it as missing, unlike
  // COM9 in the case above.
  EXPECT_EQ(WindowsPortListText(MapWindowsPorts({}, {}, "COM3")),
            "COM1  COM3  given on the command line\nCOM2  -  no device\nCOM3  -  no device\nCOM4  -  no device\n");
}
