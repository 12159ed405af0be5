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
