#pragma once
// The command-line reader every program shares. An option is one declaration: its names, its
// value and its help line; the parser, the --help option table and the usage errors all come
// from those declarations, so they cannot disagree. --help, -h and --version come with it.
#include <functional>
#include <iosfwd>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace cli {

// The exit status of a command line that cannot be followed.
constexpr int ExitUsage = 2;

// A command line that cannot be followed; the text says why.
class UsageError : public std::runtime_error {
 public:
  explicit UsageError(const std::string& message) : std::runtime_error(message) {}
};

class Parser {
 public:
  // synopsis: the forms of the command after "usage: ", one a line, each starting with the
  // program name.
  Parser(std::string program, std::vector<std::string> synopsis);

  // Printed between the synopsis and the option table, and after the table; already within 80
  // columns.
  std::string Description;
  std::string Epilogue;
  // Lines printed under "<program> <version>" by --version.
  std::vector<std::string> VersionLines;

  // names: "--yes" or "--yes, -y". A switch given a value ("--yes=1") is refused.
  void Switch(const std::string& names, const std::string& help, std::function<void()> set);
  // An option with a value, "--name=VALUE" or "--name VALUE" ("-o VALUE" for a short name).
  // set may throw UsageError to refuse the value.
  void Value(const std::string& names, const std::string& valueName, const std::string& help,
             std::function<void(const std::string&)> set);
  // Likewise, refusing an empty value.
  void NonEmptyValue(const std::string& names, const std::string& valueName, const std::string& help,
                     std::function<void(const std::string&)> set);
  // What takes a word that is no option; without it such a word is refused. After "--" every
  // word goes here.
  void Words(std::function<void(const std::string&)> take);

  enum class Request { Run, Help, Version };

  // Throws UsageError. Every argument is read, even after --help.
  Request Parse(std::span<const std::string> args);

  // Parse, and the answers every program gives alike: the help or version text on out (exit 0),
  // or the usage error on err (exit 2). Returns the exit status when the program is done, nothing
  // when it should run.
  std::optional<int> ParseOrAnswer(std::span<const std::string> args, std::ostream& out, std::ostream& err);

  // "<program>: <problem>", the synopsis and where the help is, on err; returns ExitUsage.
  int Refuse(const std::string& problem, std::ostream& err) const;

  std::string HelpText() const;
  std::string VersionText() const;
  const std::string& Program() const { return Name; }

  // The parser's own words (headings, usage errors) in the user's language, as they are printed;
  // unset, they stay English, as the vendors' and developers' tools have them.
  std::function<std::string(const char* english)> Translate;

 private:
  struct Option {
    std::vector<std::string> Names;
    std::string ValueName;  // empty: a switch
    std::string Help;
    bool NonEmpty = false;
    Request Asks = Request::Run;
    std::function<void()> SetSwitch;
    std::function<void(const std::string&)> SetValue;
  };
  void Add(Option option, const std::string& names);
  const Option* Find(const std::string& name) const;
  std::string SynopsisText() const;
  std::string Tr(const char* english) const { return Translate ? Translate(english) : std::string(english); }
  // text with {1} replaced by value.
  std::string Tr(const char* english, const std::string& value) const;

  std::string Name;
  std::vector<std::string> Synopsis;
  std::vector<Option> Options;
  std::function<void(const std::string&)> TakeWord;
};

// The project version the build was made from.
const char* ProjectVersion();

}  // namespace cli
