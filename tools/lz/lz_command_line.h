#pragma once
// The command line of pelmora-lz, read into LzCommand without touching a file.
#include <string>
#include <vector>

#include "cli/command_line_parser.h"

struct LzCommand {
  enum class Kind { Expand, Compress, List };
  Kind Command = Kind::List;
  std::string In;
  std::string Out;  // empty for list, and for expand without OUT
  // expand without OUT may replace a file of the stored name beside the archive.
  bool Force = false;
};

// The parser of pelmora-lz; the words that are no option go to words.
cli::Parser LzCommandParser(std::vector<std::string>& words, bool& force);

// The command the words name: cli::UsageError for a missing or unknown command and for a wrong
// number of files.
LzCommand LzCommandFromWords(const std::vector<std::string>& words);
