/*
 * Lays out each row's names at the left and fills its help text, word by word, into a column that
 * starts at 24.
 */
#include "cli/help_layout.h"

#include <sstream>

namespace cli {

namespace {

constexpr std::size_t Indent = 2;
constexpr std::size_t HelpColumn = 24;

std::vector<std::string> WordsOf(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

}  // namespace

std::string OptionTable(const std::vector<HelpRow>& rows) {
  std::string table;
  for (const HelpRow& row : rows) {
    // With the indent and a gap of two, names of up to 20 characters share a line with their help.
    std::string line = std::string(Indent, ' ') + row.Names;
    // Names too long for their column get the help on the lines below.
    if (line.size() + 2 > HelpColumn) {
      table += line + '\n';
      line.clear();
    }
    bool lineHasWords = false;
    for (const std::string& word : WordsOf(row.Help)) {
      // A line's first word is placed untested, so an overlong word gets a line to itself instead
      // of looping.
      if (lineHasWords && line.size() + 1 + word.size() > HelpWidth) {
        table += line + '\n';
        line.clear();
        lineHasWords = false;
      }
      if (!lineHasWords) {
        line.resize(HelpColumn, ' ');
      } else {
        line += ' ';
      }
      line += word;
      lineHasWords = true;
    }
    if (!line.empty()) table += line + '\n';
  }
  return table;
}

}  // namespace cli
