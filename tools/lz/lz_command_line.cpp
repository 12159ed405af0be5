#include "tools/lz/lz_command_line.h"

namespace {

constexpr const char* Commands =
    "Commands:\n"
    "  expand IN [OUT]         expand an archive (a plain file is copied); without\n"
    "                          OUT the name stored in the archive is used, beside IN,\n"
    "                          and a file of that name is kept (unless --force)\n"
    "  compress IN OUT         make an archive of IN (its name must have 1 to 12\n"
    "                          characters)\n"
    "  list IN                 show the header of an archive\n";

constexpr const char* Epilogue =
    "Exit status: 0 done, 1 the archive or a file could not be read or written,\n"
    "2 a wrong command line.\n";

}  // namespace

cli::Parser LzCommandParser(std::vector<std::string>& words, bool& force) {
  cli::Parser parser("pelmora-lz", {"pelmora-lz expand [--force] IN [OUT]", "pelmora-lz compress IN OUT", "pelmora-lz list IN"});
  parser.Description = "Expands, makes and lists the single-file LZ archives that carry the firmware.\n\n" +
                       std::string(Commands);
  parser.Switch("--force", "expand without OUT may replace the file of the stored name", [&force] { force = true; });
  parser.Epilogue = Epilogue;
  parser.Words([&words](const std::string& word) { words.push_back(word); });
  return parser;
}

LzCommand LzCommandFromWords(const std::vector<std::string>& words) {
  if (words.empty()) throw cli::UsageError("missing command");
  const std::string& command = words[0];
  if (command != "expand" && command != "compress" && command != "list") {
    throw cli::UsageError("unknown command \"" + command + "\"; the commands are expand, compress and list");
  }
  const std::size_t files = words.size() - 1;
  LzCommand c;
  if (command == "expand" && (files == 1 || files == 2)) {
    c.Command = LzCommand::Kind::Expand;
    if (files == 2) c.Out = words[2];
  } else if (command == "compress" && files == 2) {
    c.Command = LzCommand::Kind::Compress;
    c.Out = words[2];
  } else if (command == "list" && files == 1) {
    c.Command = LzCommand::Kind::List;
  } else {
    throw cli::UsageError("wrong number of files for " + command);
  }
  c.In = words[1];
  return c;
}
