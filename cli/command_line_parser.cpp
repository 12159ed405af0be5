/*
 * Turns an argument list into calls on the callbacks a program declared, and builds the help,
 * version and usage-error texts from the same declarations. Declarations come first, because Parse
 * looks up each option in the list they fill. Callbacks run while the arguments are being read, so
 * what earlier ones did stands when a later argument throws UsageError. ParseOrAnswer wraps Parse,
 * printing the text asked for or handing the error to Refuse. The parser's own words pass through
 * Tr at the time of printing.
 */
#include "cli/command_line_parser.h"

#include <ostream>
#include <sstream>
#include <utility>

#include "cli/help_layout.h"

namespace cli {

namespace {

// Trims spaces only and drops blank pieces: "--yes, -y" gives "--yes" and "-y", and "--yes,,"
// gives just "--yes".
std::vector<std::string> SplitNames(const std::string& names) {
  std::vector<std::string> out;
  std::istringstream in(names);
  for (std::string name; std::getline(in, name, ',');) {
    const auto first = name.find_first_not_of(' ');
    const auto last = name.find_last_not_of(' ');
    if (first != std::string::npos) out.push_back(name.substr(first, last - first + 1));
  }
  return out;
}

bool IsLong(const std::string& name) { return name.rfind("--", 0) == 0; }

}  // namespace

// These two must stay the first declarations: HelpText reads them as Options[0] and Options[1] and
// starts the program's own at index 2.
Parser::Parser(std::string program, std::vector<std::string> synopsis)
    : Name(std::move(program)), Synopsis(std::move(synopsis)) {
  // Answered by Parse itself: no callback, so a parser can be moved.
  Switch("--help, -h", "show this text", nullptr);
  Options.back().Asks = Request::Help;
  Switch("--version", "show the version and exit", nullptr);
  Options.back().Asks = Request::Version;
}

void Parser::Add(Option option, const std::string& names) {
  option.Names = SplitNames(names);
  Options.push_back(std::move(option));
}

void Parser::Switch(const std::string& names, const std::string& help, std::function<void()> set) {
  Option option;
  option.Help = help;
  option.SetSwitch = std::move(set);
  Add(std::move(option), names);
}

void Parser::Value(const std::string& names, const std::string& valueName, const std::string& help,
                   std::function<void(const std::string&)> set) {
  Option option;
  option.ValueName = valueName;
  option.Help = help;
  option.SetValue = std::move(set);
  Add(std::move(option), names);
}

void Parser::NonEmptyValue(const std::string& names, const std::string& valueName, const std::string& help,
                           std::function<void(const std::string&)> set) {
  Value(names, valueName, help, std::move(set));
  // Value has just appended the option, so back() is the one to mark.
  Options.back().NonEmpty = true;
}

void Parser::Words(std::function<void(const std::string&)> take) { TakeWord = std::move(take); }

// The first declaration of a name wins, so a program cannot replace --help. The pointer goes into
// Options and is good only until another option is added.
const Parser::Option* Parser::Find(const std::string& name) const {
  for (const Option& option : Options) {
    for (const std::string& n : option.Names) {
      if (n == name) return &option;
    }
  }
  return nullptr;
}

Parser::Request Parser::Parse(std::span<const std::string> args) {
  Request Requested = Request::Run;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" and an empty argument count as words. "-5" does not: it is looked up as an
    // option.
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      if (!TakeWord) throw UsageError(Tr("unexpected argument '{1}'", arg));
      TakeWord(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    std::string name = arg;
    std::optional<std::string> value;
    // Only long names split, and at the first '=': "--out=a=b" gives "--out" and "a=b", while
    // "-o=x" is looked up whole.
    if (const auto eq = arg.find('='); IsLong(arg) && eq != std::string::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
    }
    const Option* option = Find(name);
    if (option == nullptr) throw UsageError(Tr("unknown option {1}", arg));
    // An option is a switch when it has no SetValue; ValueName plays no part here.
    if (!option->SetValue) {
      if (value) throw UsageError(Tr("{1} takes no value", name));
      // Help beats version in either order: version replaces only Run, help replaces both.
      if (option->Asks == Request::Help || (option->Asks == Request::Version && Requested == Request::Run)) {
        Requested = option->Asks;
      }
      if (option->SetSwitch) option->SetSwitch();
      continue;
    }
    if (!value) {
      if (i + 1 >= args.size()) throw UsageError(Tr("{1} needs a value", name));
      // The next argument is taken whatever it looks like, so "--out --yes" sets the value
      // "--yes". "--out=" already has a value, an empty one, and does not get here.
      value = args[++i];
    }
    if (option->NonEmpty && value->empty()) throw UsageError(Tr("{1} needs a non-empty value", name));
    option->SetValue(*value);
  }
  return Requested;
}

// Only UsageError becomes exit status 2; other exceptions from a callback reach the caller.
std::optional<int> Parser::ParseOrAnswer(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  try {
    switch (Parse(args)) {
      case Request::Help:
        out << HelpText();
        return 0;
      case Request::Version:
        out << VersionText();
        return 0;
      case Request::Run:
        return std::nullopt;
    }
  } catch (const UsageError& e) {
    return Refuse(e.what(), err);
  }
  return std::nullopt;
}

std::string Parser::SynopsisText() const {
  std::string text;
  const std::string head = Tr("usage: ");
  for (std::size_t i = 0; i < Synopsis.size(); ++i) {
    // Later forms are indented by the length of the heading, 7 spaces for "usage: ", so they line
    // up under the first.
    text += (i == 0 ? head : std::string(head.size(), ' ')) + Synopsis[i] + '\n';
  }
  return text;
}

int Parser::Refuse(const std::string& problem, std::ostream& err) const {
  err << Name << ": " << problem << '\n' << SynopsisText() << Tr("Try '{1} --help'.", Name) << '\n';
  return ExitUsage;
}

std::string Parser::HelpText() const {
  std::vector<HelpRow> rows;
  // The program's own options first, then --help and --version.
  for (std::size_t i = 2; i < Options.size(); ++i) {
    const Option& option = Options[i];
    std::string names;
    for (const std::string& n : option.Names) {
      if (!names.empty()) names += ", ";
      names += n;
      // With the value name FILE, "--out" shows as "--out=FILE" and "-o" as "-o FILE", the forms
      // Parse accepts.
      if (!option.ValueName.empty()) names += (IsLong(n) ? "=" : " ") + option.ValueName;
    }
    rows.push_back({names, option.Help});
  }
  // The constructor stored this help in English, before Translate could be set, so it is
  // translated here.
  rows.push_back({"--help, -h", Translate ? Tr("show this text") : Options[0].Help});
  rows.push_back({"--version", Translate ? Tr("show the version and exit") : Options[1].Help});
  std::string text = SynopsisText();
  if (!Description.empty()) text += '\n' + Description;
  text += '\n' + Tr("Options:") + '\n' + OptionTable(rows);
  if (!Epilogue.empty()) text += '\n' + Epilogue;
  return text;
}

// The value goes in after translation, so it is never translated itself. Only the first {1} is
// replaced.
std::string Parser::Tr(const char* english, const std::string& value) const {
  std::string text = Tr(english);
  if (const auto at = text.find("{1}"); at != std::string::npos) text.replace(at, 3, value);
  return text;
}

std::string Parser::VersionText() const {
  std::string text = Name + ' ' + ProjectVersion() + '\n';
  for (const std::string& line : VersionLines) text += line + '\n';
  return text;
}

}  // namespace cli
