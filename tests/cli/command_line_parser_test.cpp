// The shared command-line reader: values in both spellings, refusals with their reasons, and a
// help table that wraps within 80 columns.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/command_line_parser.h"

namespace {

using Args = std::vector<std::string>;

// Collects what the parser's callbacks report. Words pile up and Quick never returns to false, so
// a case that checks them starts with a new one.
struct Seen {
  std::string Out;
  std::vector<std::string> Words;
  bool Quick = false;
};

// The callbacks keep a reference to the caller's object, which must outlive the returned parser.
cli::Parser MakeParser(Seen& seen) {
  cli::Parser parser("demo", {"demo [options] WORD..."});
  parser.Value("--out, -o", "FILE", "where it goes", [&seen](const std::string& v) { seen.Out = v; });
  parser.Switch("--quick, -q", "hurry", [&seen] { seen.Quick = true; });
  parser.Words([&seen](const std::string& w) { seen.Words.push_back(w); });
  return parser;
}

TEST(Parser, ValuesSwitchesAndWords) {
  const struct {
    Args In;
    std::string Out;
    bool Quick;
    std::vector<std::string> Words;
  } cases[] = {
      {{"--out=a", "w"}, "a", false, {"w"}},
      {{"--out", "a b", "-q"}, "a b", true, {}},
      {{"-o", "x", "--quick"}, "x", true, {}},
      {{"--out="}, "", false, {}},
      {{"w1", "--", "--out", "-"}, "", false, {"w1", "--out", "-"}},
  };
  // "--out=" is a valid empty value, and after "--" even "--out" counts as a word.
  for (const auto& c : cases) {
    Seen seen;
    cli::Parser parser = MakeParser(seen);
    EXPECT_EQ(parser.Parse(c.In), cli::Parser::Request::Run);
    EXPECT_EQ(seen.Out, c.Out);
    EXPECT_EQ(seen.Quick, c.Quick);
    EXPECT_EQ(seen.Words, c.Words);
  }
}

TEST(Parser, HelpWinsOverVersionWhereverGiven) {
  Seen seen;
  cli::Parser parser = MakeParser(seen);
  // Help is asked for second here and still wins, so the order of the arguments does not decide.
  EXPECT_EQ(parser.Parse(Args{"--version", "-h"}), cli::Parser::Request::Help);
  EXPECT_EQ(parser.Parse(Args{"w", "--version"}), cli::Parser::Request::Version);
  EXPECT_EQ(parser.Parse(Args{"w"}), cli::Parser::Request::Run);
}

TEST(Parser, RefusalsSayWhatIsWrongInTheUsageForm) {
  const struct {
    Args In;
    const char* Reason;
  } cases[] = {
      {{"--colour"}, "unknown option --colour"},
      {{"-x"}, "unknown option -x"},
      {{"--out"}, "--out needs a value"},
      {{"--quick=yes"}, "--quick takes no value"},
      {{"-o=x"}, "unknown option -o=x"},
  };
  // Short options take no "=" form: "-o=x" is looked up whole and reported as unknown. A bare
  // "--out" is refused, unlike "--out=" with its empty value.
  for (const auto& c : cases) {
    Seen seen;
    cli::Parser parser = MakeParser(seen);
    std::ostringstream out, err;
    EXPECT_EQ(parser.ParseOrAnswer(c.In, out, err), cli::ExitUsage);
    // A refusal writes to the error stream only, so output piped elsewhere gets no usage text.
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str(), std::string("demo: ") + c.Reason + "\nusage: demo [options] WORD...\nTry 'demo --help'.\n");
  }
  // Without a Words callback a plain word is refused. Parse throws the error that ParseOrAnswer
  // turns into text and an exit code.
  cli::Parser wordless("plain", {"plain"});
  EXPECT_THROW(wordless.Parse(Args{"stray"}), cli::UsageError);
}

TEST(Parser, HelpTableWrapsLongTextsWithinEightyColumns) {
  Seen seen;
  cli::Parser parser = MakeParser(seen);
  // The text is 83 characters long, so it cannot fit on one line and has to break at a space.
  parser.Value("--a-very-long-option-name", "SOMETHING", std::string(30, 'x') + " " + std::string(50, 'y') + " z",
               [](const std::string&) {});
  std::ostringstream out, err;
  EXPECT_EQ(parser.ParseOrAnswer(Args{"--help"}, out, err), 0);
  const std::string help = out.str();
  // Searching backwards from position 0 can match only at the very start, which makes this a
  // prefix check.
  EXPECT_EQ(help.rfind("usage: demo [options] WORD...\n", 0), 0u);
  EXPECT_NE(help.find("  --out=FILE, -o FILE   where it goes\n"), std::string::npos) << help;
  // Help texts start at column 24. This option's name takes 37 columns with its indent, so its
  // text begins on the next line.
  EXPECT_NE(help.find("\n  --a-very-long-option-name=SOMETHING\n                        xxx"), std::string::npos) << help;
  std::istringstream lines(help);
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
  std::ostringstream version;
  EXPECT_EQ(parser.ParseOrAnswer(Args{"--version"}, version, err), 0);
  EXPECT_EQ(version.str(), std::string("demo ") + cli::ProjectVersion() + "\n");
}

}  // namespace
