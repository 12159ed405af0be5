#pragma once
// Which Windows port each of COM1..COM4 opens: Windows' own COM1..COM4 by default, one row
// replaced by --comN=COM7, or a single port as COM1 with --port COM7; and the machine's other
// COM ports, so that a user whose adapter got COM5 or higher is told how to reach it.
#include <array>
#include <string>
#include <vector>

struct ComName {
  std::string Name;         // "COM7" or "\\.\COM12"; empty when the row has no port
  std::string Description;  // the port's friendly name, or how the row came
  bool Given = false;       // named on the command line
};

struct WindowsPorts {
  std::array<ComName, 4> Rows;
  // COM ports the machine has that no row opens, by number.
  std::vector<ComName> Others;
};

// What each row opens, empty where a row has none.
std::array<std::string, 4> RowNames(const WindowsPorts& ports);

// "com7", "COM7" and "\\.\COM7" are all Windows' COM7; any other name ("\\.\CNCA0") is opened as
// typed.
std::string ComNameOf(const std::string& typed);

// listed: the machine's COM ports as Windows lists them, with their friendly names. givenNames:
// --comN as typed (empty where not given); port: --port (empty when not given). COM1..COM4 are
// probed by name whether Windows lists them or not.
WindowsPorts MapWindowsPorts(const std::vector<ComName>& listed, const std::array<std::string, 4>& givenNames,
                             const std::string& port);

// What --list-ports prints: "COM1  COM1  Communications Port", one row a line, then each other
// port ("-     COM7  USB Serial Port  not one of COM1..COM4").
std::string WindowsPortListText(const WindowsPorts& ports);

// After a search that found no modem: the other COM ports and how to flash on one ("" when there
// are none).
std::string OtherPortsHint(const WindowsPorts& ports);
