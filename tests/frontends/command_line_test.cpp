// The options of pelmora-flash: what each sets, that the arguments reach the program unchanged,
// and that a command line that cannot be followed is refused with a reason.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "frontends/command_line.h"
#include "messages/languages.h"
#include "messages/own_text.h"

namespace {

using Args = std::vector<std::string>;

// Checks how pelmora-flash reads its command line. Two tables drive parameterized tests: GoodCases
// gives the options that must result, BadCases the reason a cli::UsageError must carry.
// ParseProgramOptions is tested directly, while ReadProgramOptions, which writes to streams and
// returns an exit status, is tested for refusals, JSON and languages. Some tests change the
// process-wide text language and must set it back to English when done.
struct GoodCase {
  const char* Name;
  Args In;
  bool Headless;
  bool Yes;
  std::array<std::string, 4> Ports;
};

// Rows not named on the command line come from the machine's port list.
const std::array<std::string, 4> Defaults = {};

// Ports are indexed from zero, so --com2 fills the second entry and --com4 the fourth; an entry
// not named stays empty. Paths are kept as typed, spaces included, and the later of two options
// for the same row wins.
const GoodCase GoodCases[] = {
    {"Nothing", {}, false, false, Defaults},
    {"DebugSwitchFirstThenOptions", {"/kx", "--headless", "--yes"}, true, true, Defaults},
    {"UpperCaseDebugSwitch", {"/KX"}, false, false, Defaults},
    {"PortsWithEquals", {"--com2=/dev/ttyUSB0", "--com4=/dev/ttyACM0"}, false, false,
     {"", "/dev/ttyUSB0", "", "/dev/ttyACM0"}},
    {"PortAsNextArgument", {"--com1", "/tmp/pty one", "-y"}, false, true, {"/tmp/pty one", "", "", ""}},
    {"LastPortOptionWins", {"--com3=/a", "--com3=/b"}, false, false, {"", "", "/b", ""}},
    {"RelativePortAsTyped", {"--com2=com2"}, false, false, {"", "com2", "", ""}},
};

class GoodCommandLine : public ::testing::TestWithParam<GoodCase> {};

TEST_P(GoodCommandLine, SetsTheOptionsAndHandsEverythingOn) {
  const GoodCase& c = GetParam();
  const ProgramOptions options = ParseProgramOptions(c.In);
  EXPECT_EQ(options.Headless, c.Headless);
  EXPECT_EQ(options.AssumeYes, c.Yes);
  EXPECT_EQ(options.PortPaths, c.Ports);
  EXPECT_EQ(options.Request, cli::Parser::Request::Run);
  // The application sees the command line as given: its first argument decides debug mode.
  EXPECT_EQ(options.AppArgs, c.In);
}

// --port is stored apart from the four --comN rows, which stay empty here. Select is 0 when the
// option is not given; that cannot be mistaken for a choice, as the accepted numbers run from 1 to
// 4.
TEST(CommandLine, PortSelectAndListPortsAreKept) {
  const ProgramOptions port = ParseProgramOptions({"--headless", "--port", "/dev/ttyACM0", "--select=3"});
  EXPECT_EQ(port.Port, "/dev/ttyACM0");
  EXPECT_EQ(port.Select, 3);
  EXPECT_EQ(port.PortPaths, Defaults);
  EXPECT_TRUE(ParseProgramOptions({"--list-ports"}).ListPorts);
  EXPECT_FALSE(ParseProgramOptions({}).ListPorts);
  EXPECT_EQ(ParseProgramOptions({}).Select, 0);
}

// A value may follow "=" or come as the next argument, and one with a space in it stays whole.
// Uploads are recorded only when --record-uploads is given as well.
TEST(CommandLine, RecordAndExplainNameTheirFiles) {
  const ProgramOptions record = ParseProgramOptions({"--headless", "--record=run.trace", "--record-uploads"});
  EXPECT_EQ(record.RecordFile, "run.trace");
  EXPECT_TRUE(record.RecordUploads);
  EXPECT_EQ(ParseProgramOptions({"--record", "a b.trace"}).RecordFile, "a b.trace");
  EXPECT_FALSE(ParseProgramOptions({"--record", "a.trace"}).RecordUploads);
  EXPECT_EQ(ParseProgramOptions({"--explain", "run.trace"}).ExplainFile, "run.trace");
}

// The Name of each row becomes part of the test's name, so it must be unique in its table and made
// of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Options, GoodCommandLine, ::testing::ValuesIn(GoodCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// Reason is a part of the message, not all of it; the test searches for it.
struct BadCase {
  const char* Name;
  Args In;
  const char* Reason;
};

// An option outside the known set, such as --com5, is reported as unknown rather than as a port
// out of range. The two orders of --port and --comN give the same wording, with --port named
// first. A value that looks like an option, or a lone dash, is not taken as a file name for
// --record.
const BadCase BadCases[] = {
    {"UnknownOption", {"--verbose"}, "unknown option --verbose"},
    {"PortNumberOutOfRange", {"--com5=/dev/ttyS4"}, "unknown option --com5=/dev/ttyS4"},
    {"PortWithoutPath", {"--com2"}, "--com2 needs a value"},
    {"PortWithEmptyPath", {"--com2="}, "--com2 needs a non-empty value"},
    {"DebugSwitchNotFirst", {"--headless", "/kx"}, "must be the first argument"},
    {"MixedCaseDebugSwitch", {"/Kx"}, "unexpected argument '/Kx'"},
    // The pictures of a run are taken by a development program of their own.
    {"ScreenshotHook", {"--screenshot-dir=/tmp/shots"}, "unknown option --screenshot-dir=/tmp/shots"},
    {"SwitchWithValue", {"--headless=1"}, "--headless takes no value"},
    {"StrayArgument", {"/dev/ttyUSB0"}, "unexpected argument '/dev/ttyUSB0'"},
    {"PortWithComN", {"--port", "/dev/ttyUSB0", "--com3=/dev/ttyS2"}, "--port and --com3 cannot be used together"},
    {"ComNWithPort", {"--com1=/a", "--port=/b"}, "--port and --com1 cannot be used together"},
    {"PortWithEmptyValue", {"--port="}, "--port needs a non-empty value"},
    {"SelectZero", {"--select=0"}, "--select takes a port number from 1 to 4, not '0'"},
    {"SelectFive", {"--select", "5"}, "--select takes a port number from 1 to 4, not '5'"},
    {"SelectWord", {"--select=COM2"}, "--select takes a port number from 1 to 4, not 'COM2'"},
    {"ListPortsWithValue", {"--list-ports=1"}, "--list-ports takes no value"},
    {"RecordWithoutFile", {"--record"}, "--record needs a value"},
    {"RecordUploadsAlone", {"--record-uploads"}, "--record-uploads is only for a run with --record FILE"},
    {"ExplainWithEmptyFile", {"--explain="}, "--explain needs a non-empty value"},
    {"RecordIntoAnOption", {"--record", "--headless"}, "--record needs a file name, not '--headless'"},
    {"RecordIntoADash", {"--record=-", "--headless"}, "--record needs a file name, not '-'"},
};

class BadCommandLine : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadCommandLine, IsRefusedWithTheReason) {
  const BadCase& c = GetParam();
  try {
    ParseProgramOptions(c.In);
    // Reached only if the bad command line was accepted. An exception of another type is not
    // caught here, and the test framework reports it as a failure.
    FAIL() << "accepted";
  } catch (const cli::UsageError& e) {
    EXPECT_NE(std::string(e.what()).find(c.Reason), std::string::npos) << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(Options, BadCommandLine, ::testing::ValuesIn(BadCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// A refused command line keeps its reason for the JSON outcome, and --json counts wherever it
// stands, even after the problem the parser stopped at; stdout stays empty for the JSON alone.
TEST(CommandLine, ARefusedCommandLineKeepsItsReasonAndWhetherJsonWasAsked) {
  // Problem is the whole reason, compared for equality, unlike the partial match of BadCase.
  struct Case {
    const char* Name;
    Args In;
    bool Json;
    const char* Problem;
  };
  // In the first row the parser stops at --select=9, yet the --json after it must still count. In
  // the last row "--" ends the options, so --json is a plain word: it is refused as an argument
  // and does not turn JSON on.
  const Case cases[] = {
      {"JsonAfterTheProblem", {"--select=9", "--json"}, true, "--select takes a port number from 1 to 4, not '9'"},
      {"JsonBeforeTheProblem", {"--json", "--bogus"}, true, "unknown option --bogus"},
      {"JsonWithAConflict", {"--json", "--port=/a", "--com2=/b"}, true,
       "--port and --com2 cannot be used together (--port makes its device COM1 and leaves the other rows without one)"},
      {"DebugSwitchFirst", {"/kx", "--frobnicate", "--json"}, true, "unknown option --frobnicate"},
      {"NoJson", {"--bogus"}, false, "unknown option --bogus"},
      {"JsonAfterTheEndOfOptionsIsAWord", {"--", "--json"}, false,
       "unexpected argument '--json' (the debug switch is /kx or /KX, as the first argument)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Options, parser and streams are made anew for each case, so no reason or JSON flag carries
    // over from the one before.
    ProgramOptions options;
    cli::Parser parser = ProgramOptionsParser(options);
    std::ostringstream out;
    std::ostringstream err;
    // The returned value is the status to exit with; an empty optional means that the run may go
    // on, as the accepted command line after the loop shows.
    EXPECT_EQ(ReadProgramOptions(parser, c.In, options, out, err), std::optional<int>(cli::ExitUsage));
    EXPECT_EQ(options.UsageProblem, c.Problem);
    EXPECT_EQ(options.Json, c.Json);
    EXPECT_EQ(out.str(), "");
    // The error stream must begin with the program's name and the reason on one line; what follows
    // it is left open.
    EXPECT_EQ(err.str().rfind(std::string("pelmora-flash: ") + c.Problem + "\n", 0), 0u) << err.str();
  }
  ProgramOptions options;
  cli::Parser parser = ProgramOptionsParser(options);
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(ReadProgramOptions(parser, {"--json", "--yes"}, options, out, err), std::nullopt);
  EXPECT_EQ(options.UsageProblem, "");
  EXPECT_EQ(err.str(), "");
}

// "Open with" and drag and drop hand over a file as the only argument (after /kx, if any).
TEST(CommandLine, TheOnlyArgumentNamingAFileIsTheFirmware) {
  const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "only-argument";
  std::filesystem::create_directories(dir / "folder");
  const std::string file = (dir / "P56UPD").string();
  { std::ofstream(file) << "utility"; }
  // The stream that wrote the file was a temporary in a block of its own, so the file is closed
  // before it is parsed.
  const ProgramOptions alone = ParseProgramOptions({file});
  EXPECT_EQ(alone.FirmwareFile, file);
  // The path becomes FirmwareFile and still stays in AppArgs, which hold the command line as
  // given.
  EXPECT_EQ(alone.AppArgs, Args{file});
  const ProgramOptions debug = ParseProgramOptions({"/kx", file});
  EXPECT_EQ(debug.FirmwareFile, file);
  EXPECT_EQ(debug.AppArgs, (Args{"/kx", file}));
  EXPECT_TRUE(ParseProgramOptions({"--info"}).Info);
  // --dry-run alone turns on headless mode too.
  const ProgramOptions dry = ParseProgramOptions({"--dry-run"});
  EXPECT_TRUE(dry.DryRun && dry.Headless);
  // A lone argument counts as firmware only if it names an existing file: a missing path and a
  // folder are refused. So is a file beside an option, in either order, and a second debug switch.
  const Args refused[] = {{(dir / "missing").string()}, {(dir / "folder").string()}, {file, "--headless"},
                          {"--headless", file}, {"/kx", "/kx"}};
  for (const Args& args : refused) {
    EXPECT_THROW(ParseProgramOptions(args), cli::UsageError) << args.back();
  }
  std::filesystem::remove_all(dir);
}

// Help and version are requests kept in the parsed options, not errors, and the debug switch may
// stand before them.
TEST(CommandLine, HelpDocumentsEveryOptionAndEveryExitStatus) {
  EXPECT_EQ(ParseProgramOptions({"--help"}).Request, cli::Parser::Request::Help);
  EXPECT_EQ(ParseProgramOptions({"/kx", "-h"}).Request, cli::Parser::Request::Help);
  EXPECT_EQ(ParseProgramOptions({"/KX", "--version"}).Request, cli::Parser::Request::Version);
  // JSON is for programs, so it never opens a window.
  const ProgramOptions json = ParseProgramOptions({"--json"});
  EXPECT_TRUE(json.Json && json.Headless);
  EXPECT_FALSE(ParseProgramOptions({"--headless"}).Json);
  ProgramOptions options;
  const std::string help = ProgramOptionsParser(options).HelpText();
  for (const char* word : {"/kx", "--com1=PATH", "--com4", "--port=PATH", "--select=N", "--list-ports", "--headless",
                           "--yes", "--json", "--info", "--dry-run", "--help", "dialout", "ttyUSB", "ttyACM", "console"}) {
    EXPECT_NE(help.find(word), std::string::npos) << word;
  }
  // Each status from 0 to 5 must begin a line of its own, indented by two spaces and followed by
  // two more.
  for (const char* status : {"\n  0  ", "\n  1  ", "\n  2  ", "\n  3  ", "\n  4  ", "\n  5  "}) {
    EXPECT_NE(help.find(status), std::string::npos) << status;
  }
}

}  // namespace

namespace {

// The help and the usage errors in the user's language, from the system's words for it; the
// letters spelled out where the terminal shows only ASCII.
TEST(CommandLineLanguage, HelpAndUsageErrorsSpeakTheUsersLanguage) {
  // Help is looked for anywhere in stdout; Refusal must be the start of stderr.
  struct Case {
    const char* Locale;
    const char* Help;
    const char* Refusal;
  };
  // A locale may come without a charset, as fr_FR does. Dutch falls back to the English texts. The
  // Spanish refusal is cut off at "opci", before the accented letter, so the row does not depend
  // on how that letter is written.
  const Case cases[] = {
      {"C", "Options:\n", "pelmora-flash: unknown option --bogus\nusage: "},
      {"de_DE.UTF-8", "Optionen:\n", "pelmora-flash: unbekannte Option --bogus\nAufruf: "},
      {"fr_FR", "Options :\n", "pelmora-flash: option inconnue --bogus\nusage : "},
      {"it_IT.UTF-8", "Opzioni:\n", "pelmora-flash: opzione sconosciuta --bogus\nuso: "},
      {"es_ES.UTF-8", "Opciones:\n", "pelmora-flash: opci"},
      {"nl_NL.UTF-8", "Options:\n", "pelmora-flash: unknown option --bogus\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Locale);
    // Set before the parser is made, so that everything the parser says, from building its options
    // to refusing one, falls under the case's language.
    SetTextLanguage(LanguageIndexOfLocales({c.Locale}));
    for (const bool help : {true, false}) {
      ProgramOptions options;
      cli::Parser parser = ProgramOptionsParser(options);
      std::ostringstream out, err;
      const std::vector<std::string> args = {help ? "--help" : "--bogus"};
      // The returned status is not checked here; this test is about the wording, with help going
      // to stdout and a refusal to stderr.
      ReadProgramOptions(parser, args, options, out, err);
      if (help) {
        EXPECT_NE(out.str().find(c.Help), std::string::npos) << out.str();
      } else {
        EXPECT_EQ(err.str().rfind(c.Refusal, 0), 0u) << err.str();
      }
    }
  }
  // Without this, tests that run later in the same process would get the last case's language
  // setting instead of the English they compare with.
  SetTextLanguage(EnglishIndex);
}

}  // namespace
