#pragma once
// The option table of a --help text: names in a column of their own, help words wrapped so that
// no line passes 80 columns.
#include <string>
#include <vector>

namespace cli {

constexpr std::size_t HelpWidth = 80;

struct HelpRow {
  std::string Names;  // "--com1=PATH" or "-o OUT"
  std::string Help;
};

std::string OptionTable(const std::vector<HelpRow>& rows);

}  // namespace cli
