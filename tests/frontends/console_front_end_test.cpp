// The headless front end over whole runs: what it prints, when it asks, and how it ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <thread>
#include <utility>

#include "frontends/console/json_run_writer.h"
#include "frontends/console/line_outlet.h"
#include "tests/frontends/console_run_fixture.h"

namespace {

bool Contains(const std::string& haystack, const std::string& needle) { return haystack.find(needle) != std::string::npos; }

std::vector<std::string> ErrLines(const ConsoleRunFixture& f) {
  std::vector<std::string> lines;
  std::istringstream in(f.Err.str());
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// "pelmora-flash: COM2 was not flashed: ...", "... the modem was not flashed: ...", "... no modem was flashed: ...".
bool IsVerdict(const std::string& line) {
  const std::string prefix = "pelmora-flash: ";
  if (line.rfind(prefix, 0) != 0) return false;
  const std::string rest = line.substr(prefix.size());
  const bool subject = rest.rfind("COM", 0) == 0 || rest.rfind("the modem ", 0) == 0;
  return rest.rfind("no modem was flashed: ", 0) == 0 ||
         (subject && (Contains(rest, " was not flashed: ") || Contains(rest, " was flashed: ")));
}

struct RunCase {
  const char* Name;
  std::function<void(ConsoleRunFixture&)> Arrange;
  ConsoleOptions Options;
  std::optional<std::string> Answer;
  int Status;
  bool Uploads;            // the modem took firmware
  const char* ErrText;     // expected on stderr ("" = nothing in particular)
};

void ModemOnCom2(ConsoleRunFixture& f) { f.AddModem(2); }

const RunCase RunCases[] = {
    {"FlashesWithYes", ModemOnCom2, {true, false, false}, std::nullopt, ExitFlashed, true, ""},
    {"FlashesWhenTheAnswerIsYes", ModemOnCom2, {false, true, false}, std::string(" Yes "), ExitFlashed, true,
     "Flash the modem on COM2? [y/N] "},
    {"AnswerNoFlashesNothing", ModemOnCom2, {false, true, false}, std::string("n"), ExitNotFlashed, false,
     "Nothing was flashed."},
    {"EmptyAnswerFlashesNothing", ModemOnCom2, {false, true, false}, std::string(""), ExitNotFlashed, false,
     "Nothing was flashed."},
    {"EndOfInputFlashesNothing", ModemOnCom2, {false, true, false}, std::nullopt, ExitNotFlashed, false,
     "Nothing was flashed."},
    {"NoTerminalAndNoYesFlashesNothing", ModemOnCom2, {false, false, false}, std::nullopt, ExitNotFlashed, false,
     "--yes"},
    {"NoModemAnywhere", [](ConsoleRunFixture&) {}, {true, false, false}, std::nullopt, ExitNoModem, false, ""},
    {"ModemOfAnotherProduct",
     [](ConsoleRunFixture& f) {
       f.Modem.ProductName = "OTHER56";
       f.AddModem(3);
     },
     {true, false, false}, std::nullopt, ExitNoModem, false, ""},
    {"ModemOfAnotherCountryIsRefused",
     [](ConsoleRunFixture& f) {
       f.Pack.Trailer.Countries[0] = false;
       f.Pack.Trailer.Countries[1] = true;
       f.Modem.CountryCode = 5;
       f.AddModem(2);
     },
     {true, false, false}, std::nullopt, ExitRefused, false, "Incorrect flash utility for modem."},
    {"BootLoaderRefusingTheUploadFailsTheRun",
     [](ConsoleRunFixture& f) {
       f.Modem.Faults.ErrorOn = {"AT{A}"};
       f.AddModem(2);
     },
     {true, false, false}, std::nullopt, ExitNotFlashed, false, ""},
    {"LineDroppedDuringTheUploadStopsWithTheErrorBox",
     [](ConsoleRunFixture& f) {
       f.Modem.Faults.DropAfterBytes = 4000;
       f.AddModem(2);
     },
     {true, false, false}, std::nullopt, ExitRunTimeError, false, "pelmora-flash: COM2"},
    {"PortLostBeforeTheCountryCheckIsARunTimeError",
     [](ConsoleRunFixture& f) {
       f.AddModem(2);
       // Once the search is over, COM2 can no longer be opened: the country check's first send
       // raises, and the step stops with the error box.
       f.Modems.back()->OnCommand = [&f](const std::string& command) {
         if (command == "ATI3") f.Devices.SetNoPermission(2, true);
       };
     },
     {true, false, false}, std::nullopt, ExitRunTimeError, false, "pelmora-flash: "},
    {"AFaultOfTheProgramIsAnInternalErrorNotARunTimeError",
     [](ConsoleRunFixture& f) {
       f.AddModem(2);
       // The country check's send runs into a broken invariant: no disk or line is to blame.
       f.Modems.back()->OnCommand = [](const std::string& command) {
         if (command == "ATI3") throw std::logic_error("a step broke its invariant");
       };
     },
     {true, false, false}, std::nullopt, ExitInternalError, false,
     "pelmora-flash: internal error: a step broke its invariant - this is a fault of the program; please report it "
     "with the command line and this text\n"},
};

class ConsoleRun : public ::testing::TestWithParam<RunCase> {};

TEST_P(ConsoleRun, EndsWithTheStatusOfTheRun) {
  const RunCase& c = GetParam();
  ConsoleRunFixture f;
  c.Arrange(f);
  f.Run(c.Options, c.Answer);
  ASSERT_TRUE(f.Front->Finished()) << f.Out.str() << f.Err.str();
  EXPECT_EQ(f.Front->Status(), c.Status) << f.Out.str() << f.Err.str();
  EXPECT_TRUE(Contains(f.Err.str(), c.ErrText)) << f.Err.str();
  bool uploaded = false;
  for (const auto& modem : f.Modems) {
    for (const auto& upload : modem->Uploads()) uploaded = uploaded || upload.Succeeded;
  }
  EXPECT_EQ(uploaded, c.Uploads);
  // The question is asked only of someone at a terminal, and only without --yes.
  EXPECT_EQ(f.Questions, (!c.Options.AssumeYes && c.Options.InputIsTerminal) ? 1 : 0);
  // A failed run's last line on stderr, and its only verdict, says what became of the modem.
  const auto lines = ErrLines(f);
  const auto verdicts = std::count_if(lines.begin(), lines.end(), IsVerdict);
  if (c.Status == ExitFlashed) {
    EXPECT_EQ(verdicts, 0) << f.Err.str();
  } else {
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(IsVerdict(lines.back())) << f.Err.str();
    EXPECT_EQ(verdicts, 1) << f.Err.str();
  }
}

// The same runs as JSON: stdout is objects alone, the outcome last with the run's status, and
// stderr says what it says without JSON.
TEST_P(ConsoleRun, AsJsonEndsWithTheOutcomeOfTheRun) {
  const RunCase& c = GetParam();
  ConsoleRunFixture f;
  f.Json = true;
  c.Arrange(f);
  f.Run(c.Options, c.Answer);
  ASSERT_TRUE(f.Front->Finished()) << f.Out.str() << f.Err.str();
  EXPECT_EQ(f.Front->Status(), c.Status) << f.Err.str();
  EXPECT_TRUE(Contains(f.Err.str(), c.ErrText)) << f.Err.str();
  const auto lines = f.OutLines();
  ASSERT_FALSE(lines.empty());
  for (const auto& line : lines) {
    EXPECT_EQ(line.rfind("{\"type\":\"", 0), 0u) << line;
    EXPECT_EQ(line.back(), '}') << line;
  }
  const std::string outcome = "{\"type\":\"outcome\",\"version\":1,\"status\":" + std::to_string(c.Status) + ",";
  EXPECT_EQ(lines.back().rfind(outcome, 0), 0u) << lines.back();
  // Each log line once, in order, with its catalogue id where it came from the catalogue.
  std::size_t logged = 0;
  for (const auto& line : lines) logged += line.rfind("{\"type\":\"log\"", 0) == 0 ? 1 : 0;
  EXPECT_EQ(logged, f.App->Form().Memo1.Lines().size());
  if (c.Status == ExitFlashed || c.Status == ExitNoModem) {
    EXPECT_TRUE(Contains(f.Out.str(), "\"text\":\"Complete.\",\"id\":" + std::to_string(msgComplete) + "}"));
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, ConsoleRun, ::testing::ValuesIn(RunCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(ConsoleOutput, StdoutIsTheLogWithThePortRowsAndProgressGoesToStderr) {
  ConsoleRunFixture f;
  f.AddModem(2);
  f.Run({true, false, false});
  ASSERT_EQ(f.Front->Status(), ExitFlashed) << f.Err.str();

  // Every log line, in order, and nothing between them but port rows.
  std::vector<std::string> logged;
  std::vector<std::string> rows;
  for (const auto& line : f.OutLines()) {
    if (line.rfind("COM", 0) == 0 && line.size() > 5 && line[4] == ':') {
      rows.push_back(line);
    } else {
      logged.push_back(line);
    }
  }
  EXPECT_EQ(logged, f.App->Form().Memo1.Lines());
  EXPECT_EQ(rows, (std::vector<std::string>{"COM1: No modem found.", "COM2: STRATA56 modem found.",
                                            "COM3: No modem found.", "COM4: No modem found."}));
  // Plain lines when stderr is no terminal: one per tenth of each upload, ending at 100%, with a
  // rate the line can carry and the time left.
  std::vector<std::string> progress;
  std::istringstream err(f.Err.str());
  for (std::string line; std::getline(err, line);) {
    ASSERT_EQ(line.rfind("Flash progress:", 0), 0u) << line;
    progress.push_back(line);
  }
  ASSERT_FALSE(progress.empty());
  EXPECT_TRUE(Contains(progress.back(), "100%")) << progress.back();
  // Each line names its upload, the boot code's first; each upload ends "done", not with a time.
  const auto firstMain = std::find_if(progress.begin(), progress.end(),
                                      [](const std::string& line) { return Contains(line, ": main code "); });
  ASSERT_NE(firstMain, progress.begin());
  ASSERT_NE(firstMain, progress.end());
  EXPECT_TRUE(std::all_of(progress.begin(), firstMain, [](const std::string& l) { return Contains(l, ": boot code "); }));
  EXPECT_TRUE(std::all_of(firstMain, progress.end(), [](const std::string& l) { return Contains(l, ": main code "); }));
  for (const auto& last : {*(firstMain - 1), progress.back()}) {
    EXPECT_EQ(last.substr(last.size() - 6), "  done") << last;
    EXPECT_FALSE(Contains(last, " left")) << last;
  }
  EXPECT_LE(progress.size(), 20u);
  for (const std::string& line : progress) {
    const std::size_t rate = line.find(" bytes/s");
    if (rate == std::string::npos) continue;
    EXPECT_LE(std::stoll(line.substr(line.rfind(' ', rate - 1) + 1)), 11520) << line;
    EXPECT_TRUE(Contains(line, " s left")) << line;
  }
  EXPECT_EQ(f.Err.str().find('\r'), std::string::npos);
}

TEST(ConsoleOutput, TextsLeaveInTheTerminalsCharset) {
  struct Case {
    const char* Charset;
    const char* Shown;
  };
  // German: "Drücken Sie den FLASH! Button ..."
  for (const Case& c : {Case{"UTF-8", "Dr\xC3\xBC" "cken Sie den FLASH! Button"},
                        Case{"ANSI_X3.4-1968", "Dr?cken Sie den FLASH! Button"}}) {
    SCOPED_TRACE(c.Charset);
    ConsoleRunFixture f;
    f.Pack.Trailer.Language = 1;
    f.AddModem(2);
    ConsoleOptions options{false, false, false};
    options.Charset = c.Charset;
    f.Run(options);
    const std::string out = f.Out.str() + f.Err.str();
    EXPECT_TRUE(Contains(out, c.Shown)) << out;
    EXPECT_FALSE(Contains(out, "Dr\xFC" "cken"));
  }
}

TEST(ConsoleOutput, AsciiTerminalGetsNoHighByteOnAnyStream) {
  ConsoleRunFixture f;
  f.Pack.Trailer.Language = 1;
  f.Modem.Faults.DropAfterBytes = 4000;  // the run ends in the error box, on stderr
  f.AddModem(2);
  ConsoleOptions options{true, false, false};
  options.Charset = "ANSI_X3.4-1968";
  f.Run(options);
  const std::string out = f.Out.str() + f.Err.str();
  EXPECT_TRUE(Contains(out, "Dr?cken")) << out;  // there was an umlaut to convert
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
      << out;
}

TEST(ConsoleOutput, RowTextIsPrintedOnceEachTimeItChanges) {
  ConsoleRunFixture f;
  f.Modem.Start = ModemStart::CodeCorrupt;  // found in its boot loader, then flashed
  f.AddModem(4);
  f.Run({true, false, false});
  std::vector<std::string> com4;
  for (const auto& line : f.OutLines()) {
    if (line.rfind("COM4: ", 0) == 0) com4.push_back(line);
  }
  ASSERT_FALSE(com4.empty());
  for (std::size_t i = 1; i < com4.size(); ++i) EXPECT_NE(com4[i], com4[i - 1]);
}

}  // namespace

namespace {

// The exit status and the verdict over what the boot loader reported on an upload, what it
// answered to the start command after it, and which stage's upload it was.
enum class Heard { Success, NoRxData, Nothing };
enum class StartAnswer { Starting, Corrupt, Missing, CommandMode, Silence };

struct VerdictRow {
  int Stage;  // 1 boot code, 2 main code: the upload the faults follow
  Heard Verdict;
  StartAnswer Answer;
};

// What the run must come to: its status and the words its verdict line must hold.
std::pair<int, std::string> Expected(const VerdictRow& r) {
  const std::string upload = r.Stage == 1 ? "boot code upload" : "main upload";
  switch (r.Answer) {
    case StartAnswer::CommandMode:
      return {ExitNotFlashed, "answered from its command mode after the " + upload};
    case StartAnswer::Silence:
      return {ExitNotFlashed, "did not answer after the " + upload};
    case StartAnswer::Corrupt:
    case StartAnswer::Missing:
      // After the boot upload either one leads to the main stage, which mends it.
      if (r.Stage == 2) {
        return {ExitNotFlashed, std::string("reported the main code ") +
                                    (r.Answer == StartAnswer::Corrupt ? "corrupt" : "missing") + " after the main upload"};
      }
      break;
    case StartAnswer::Starting:
      break;
  }
  if (r.Verdict == Heard::NoRxData) return {ExitNotFlashed, "reported a programming failure"};
  return {ExitFlashed, ""};
}

std::string RowName(const VerdictRow& r) {
  const char* verdicts[] = {"Success", "NoRxData", "NoVerdict"};
  const char* answers[] = {"Starting", "Corrupt", "Missing", "CommandMode", "Silence"};
  return std::string(r.Stage == 1 ? "Boot" : "Main") + verdicts[static_cast<int>(r.Verdict)] +
         answers[static_cast<int>(r.Answer)];
}

std::vector<VerdictRow> AllRows() {
  std::vector<VerdictRow> rows;
  for (int stage : {1, 2}) {
    for (Heard v : {Heard::Success, Heard::NoRxData, Heard::Nothing}) {
      for (StartAnswer a : {StartAnswer::Starting, StartAnswer::Corrupt, StartAnswer::Missing, StartAnswer::CommandMode,
                            StartAnswer::Silence}) {
        rows.push_back({stage, v, a});
      }
    }
  }
  return rows;
}

class VerdictTable : public ::testing::TestWithParam<VerdictRow> {};

TEST_P(VerdictTable, StatusAndVerdictTellWhatBecameOfTheModem) {
  const VerdictRow& r = GetParam();
  ConsoleRunFixture f;
  ModemFaults& faults = f.Modem.Faults;
  faults.FaultyUpload = r.Stage;
  faults.FailVerdict = r.Verdict == Heard::NoRxData;
  faults.NoVerdict = r.Verdict == Heard::Nothing;
  switch (r.Answer) {
    case StartAnswer::Starting: faults.CodeAfterUpload = ModemCode::Intact; break;
    case StartAnswer::Corrupt: faults.CodeAfterUpload = ModemCode::Corrupt; break;
    case StartAnswer::Missing: faults.CodeAfterUpload = ModemCode::Missing; break;
    case StartAnswer::CommandMode: faults.CommandModeAfterUpload = true; break;
    case StartAnswer::Silence: faults.SilentAfterUpload = true; break;
  }
  f.AddModem(2);
  f.Run({true, false, false});
  ASSERT_TRUE(f.Front->Finished());
  const auto [status, words] = Expected(r);
  EXPECT_EQ(f.Front->Status(), status) << f.Out.str() << f.Err.str();
  const auto lines = ErrLines(f);
  if (status == ExitFlashed) {
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), IsVerdict), 0) << f.Err.str();
  } else {
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind("pelmora-flash: COM2 was not flashed: ", 0), 0u) << lines.back();
    EXPECT_TRUE(Contains(lines.back(), words)) << lines.back();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), IsVerdict), 1) << f.Err.str();
  }
}

INSTANTIATE_TEST_SUITE_P(Answers, VerdictTable, ::testing::ValuesIn(AllRows()),
                         [](const auto& info) { return RowName(info.param); });


// Which modem a headless run flashes when the search found several, and what it says about it.
struct ChoiceCase {
  const char* Name;
  int Select;
  bool Yes;
  std::optional<std::string> Answer;
  int Status;
  int FlashedPort;  // 0: none
  const char* ErrText;
};

const ChoiceCase ChoiceCases[] = {
    {"TwoModemsFlashTheLaterAfterSayingSo", 0, true, std::nullopt, ExitFlashed, 3,
     "pelmora-flash: two modems found (COM2, COM3); flashing COM3 - choose another with --select N\n"},
    {"TheQuestionNamesTheModemItFlashes", 0, false, "y", ExitFlashed, 3,
     "flashing COM3 - choose another with --select N\nFlash the modem on COM3? [y/N] "},
    {"SelectTicksTheEarlierModem", 2, true, std::nullopt, ExitFlashed, 2, ""},
    {"SelectAndTheQuestionAgree", 2, false, "y", ExitFlashed, 2, "Flash the modem on COM2? [y/N] "},
    {"SelectOfAPortWithoutAModemIsRefused", 4, true, std::nullopt, ExitNotFlashed, 0,
     "pelmora-flash: --select 4: there is no modem to flash on COM4; nothing was flashed.\n"},
    {"SelectOfAPortThatCouldNotBeOpenedIsRefused", 1, true, std::nullopt, ExitNotFlashed, 0,
     "--select 1: there is no modem to flash on COM1"},
};

class ConsoleChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(ConsoleChoice, FlashesTheChosenModemAndOnlyThatOne) {
  const ChoiceCase& c = GetParam();
  ConsoleRunFixture f;
  f.Devices.AttachNothing(1);
  f.Devices.SetNoPermission(1, true);
  VirtualModem& second = f.AddModem(2);
  VirtualModem& third = f.AddModem(3);
  ConsoleOptions options{c.Yes, !c.Yes, false};
  options.Select = c.Select;
  f.Run(options, c.Answer);
  ASSERT_TRUE(f.Front->Finished()) << f.Out.str() << f.Err.str();
  EXPECT_EQ(f.Front->Status(), c.Status) << f.Err.str();
  EXPECT_TRUE(Contains(f.Err.str(), c.ErrText)) << f.Err.str();
  EXPECT_EQ(second.ResetReceived(), c.FlashedPort == 2);
  EXPECT_EQ(third.ResetReceived(), c.FlashedPort == 3);
  EXPECT_EQ(second.Uploads().empty(), c.FlashedPort != 2);
  EXPECT_EQ(third.Uploads().empty(), c.FlashedPort != 3);
  // The refused port's reason comes first, once.
  const std::string refused =
      "pelmora-flash: cannot open COM1 (/dev/ttyS0): permission denied - add your user to the dialout group and log in again\n";
  EXPECT_EQ(f.Err.str().find(refused), 0u) << f.Err.str();
  EXPECT_EQ(f.Err.str().find(refused, 1), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Choices, ConsoleChoice, ::testing::ValuesIn(ChoiceCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(ConsoleReasons, EveryPortThatCouldNotBeOpenedSaysWhyExceptOnesThatAreNotThere) {
  for (const bool debug : {false, true}) {
    ConsoleRunFixture f;
    f.Devices.AttachNothing(1);
    f.Devices.SetNoPermission(1, true);
    f.Devices.SetPath(1, "/dev/ttyUSB0");
    f.Devices.AttachNothing(2);
    f.Devices.SetBusy(2, true);
    // COM3 does not exist and COM4 has nothing behind it: no word about either.
    f.AddModem(4);
    f.Run({true, false, false}, std::nullopt, debug ? std::vector<std::string>{"/kx"} : std::vector<std::string>{});
    ASSERT_EQ(f.Front->Status(), ExitFlashed) << f.Err.str();
    const std::string permission =
        "cannot open COM1 (/dev/ttyUSB0): permission denied - add your user to the dialout group and log in again";
    const std::string busy = "cannot open COM2 (/dev/ttyS1): the device is busy (already open)";
    // Besides the progress, stderr has the two reasons and nothing else.
    std::vector<std::string> said;
    std::istringstream err(f.Err.str());
    for (std::string line; std::getline(err, line);) {
      if (line.rfind("Flash progress:", 0) != 0) said.push_back(line);
    }
    EXPECT_EQ(said, (std::vector<std::string>{"pelmora-flash: " + permission, "pelmora-flash: " + busy})) << f.Err.str();
    // The rows keep their texts; the event log never has the reasons, in debug mode neither.
    std::vector<std::string> rows;
    for (const auto& line : f.OutLines()) {
      if (line.rfind("COM", 0) == 0 && line[4] == ':') rows.push_back(line);
    }
    EXPECT_EQ(rows, (std::vector<std::string>{"COM1: No modem found.", "COM2: No modem found.",
                                              "COM3: No modem found.", "COM4: STRATA56 modem found."}));
    for (const std::string& line : f.App->Form().Memo1.Lines()) EXPECT_EQ(line.find("cannot open"), std::string::npos) << line;
    for (const std::string& line : f.OutLines()) EXPECT_EQ(line.find("cannot open"), std::string::npos) << line;
  }
}

}  // namespace

namespace {

bool Has(const std::string& haystack, const std::string& needle) { return haystack.find(needle) != std::string::npos; }

// The keys typed before the question go before it is asked, and only then: never with --yes,
// never without a terminal, once for the one question.
TEST(ConsoleQuestion, TypedAheadKeysAreDroppedRightBeforeTheQuestion) {
  struct Case {
    const char* Name;
    bool Yes;
    bool Terminal;
    int Discards;
  };
  for (const Case& c : {Case{"asked", false, true, 1}, Case{"--yes", true, true, 0}, Case{"no terminal", false, false, 0}}) {
    SCOPED_TRACE(c.Name);
    ConsoleRunFixture f;
    f.AddModem(2);
    int discards = 0;
    std::string errThen;
    int questionsThen = -1;
    ConsoleOptions options{c.Yes, c.Terminal, false};
    options.DiscardTypedAhead = [&] {
      ++discards;
      errThen = f.Err.str();
      questionsThen = f.Questions;
    };
    f.Run(options, std::string("n"));
    EXPECT_EQ(discards, c.Discards);
    if (c.Discards == 0) continue;
    // Nothing of the question was on the screen yet, and nothing was being read.
    EXPECT_FALSE(Has(errThen, "[y/N]")) << errThen;
    EXPECT_EQ(questionsThen, 0);
    EXPECT_TRUE(Has(f.Err.str(), "Flash the modem on COM2? [y/N] ")) << f.Err.str();
    EXPECT_EQ(f.Questions, 1);
  }
}

// stdout into "head": once its reader has gone the stream fails and stays failed. The run goes on
// to its end all the same, the modem gets every byte, and stderr still has its last word.
TEST(ConsoleOutput, ADeadStdoutCostsItsLinesNotTheRun) {
  struct Case {
    const char* Name;
    bool Json;
    bool RefuseUpload;
    int Status;
  };
  for (const Case& c : {Case{"flashed", false, false, ExitFlashed}, Case{"refused upload", false, true, ExitNotFlashed},
                        Case{"json flashed", true, false, ExitFlashed}, Case{"json refused upload", true, true, ExitNotFlashed}}) {
    SCOPED_TRACE(c.Name);
    ConsoleRunFixture f;
    f.Json = c.Json;
    if (c.RefuseUpload) f.Modem.Faults.ErrorOn = {"AT{A}"};
    VirtualModem& modem = f.AddModem(2);
    f.Out.setstate(std::ios::badbit);
    f.Run({true, false, true});
    ASSERT_TRUE(f.Front->Finished());
    EXPECT_EQ(f.Front->Status(), c.Status) << f.Err.str();
    EXPECT_EQ(f.Out.str(), "");
    EXPECT_EQ(modem.ResetReceived(), c.Status == ExitFlashed);
    const std::string err = f.Err.str();
    if (c.Status == ExitFlashed) {
      ASSERT_EQ(modem.Uploads().size(), 2u);
      for (const auto& upload : modem.Uploads()) EXPECT_TRUE(upload.Succeeded);
      EXPECT_FALSE(Has(err, "pelmora-flash: ")) << err;
    } else {
      const auto lines = ErrLines(f);
      ASSERT_FALSE(lines.empty());
      EXPECT_TRUE(IsVerdict(lines.back())) << err;
    }
  }
}

// With --port every row but COM1 has no device: a probe that finds nothing there is no error of
// the run. A device that was named and is missing stays one.
TEST(ConsoleJson, RowsWithoutADeviceAreNoErrors) {
  ConsoleRunFixture f;
  f.Json = true;
  f.AddModem(1);
  f.Devices.SetPath(2, "");
  f.Devices.SetPath(3, "/dev/ttyUSB7");
  f.Devices.SetPath(4, "");
  f.Run({true, false, false});
  ASSERT_EQ(f.Front->Status(), ExitFlashed) << f.Err.str();
  const auto lines = f.OutLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(Has(lines.back(), "\"errors\":[\"cannot open COM3 (/dev/ttyUSB7): the device does not exist\"]}"))
      << lines.back();
  // The probes' answers still say why each row found nothing.
  EXPECT_TRUE(Has(f.Out.str(), "\"detail\":\"cannot open COM2: the device does not exist\"")) << f.Out.str();
}

// A refused command line with --json: the outcome is the one object on stdout.
TEST(ConsoleJson, ARefusedCommandLineHasAnOutcome) {
  std::ostringstream out;
  WriteJsonUsageOutcome(out, "--select takes a port number from 1 to 4, not '9'");
  EXPECT_EQ(out.str(),
            "{\"type\":\"outcome\",\"version\":1,\"status\":2,\"result\":\"not flashed\",\"com\":null,\"port\":null,"
            "\"device\":null,\"stages\":[],\"verdict\":\"no modem was flashed: the command line was refused before any "
            "port was opened, and nothing was written to any modem\",\"error\":\"--select takes a port number from 1 "
            "to 4, not '9'\",\"errors\":[]}\n");
}

}  // namespace

namespace {

// A fault of the program in a step, with --json: its own result and the text of what to report.
TEST(ConsoleJson, AFaultOfTheProgramIsAnInternalError) {
  ConsoleRunFixture f;
  f.Json = true;
  f.AddModem(2);
  f.Modems.back()->OnCommand = [](const std::string& command) {
    if (command == "ATI3") throw std::logic_error("a step broke its invariant");
  };
  f.Run({true, false, false});
  ASSERT_EQ(f.Front->Status(), ExitInternalError) << f.Err.str();
  const auto lines = f.OutLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(Has(lines.back(), "\"status\":5,\"result\":\"internal error\"")) << lines.back();
  EXPECT_TRUE(Has(lines.back(),
                  "\"error\":\"internal error: a step broke its invariant - this is a fault of the program; please "
                  "report it with the command line and this text\""))
      << lines.back();
  EXPECT_TRUE(Has(lines.back(), "an internal error stopped the")) << lines.back();
  // The modem kept its code: the fault came before anything was written.
  for (const auto& modem : f.Modems) EXPECT_TRUE(modem->Uploads().empty());
}

}  // namespace

namespace {

// A reader of stdout that takes nothing until it is let in. A write from the thread that made it
// (the run's) is noted and never waits, so a program that writes there cannot hang the test.
class StalledReader : public std::streambuf {
 public:
  void LetIn() {
    std::lock_guard<std::mutex> lock(Guard);
    Open = true;
    Changed.notify_all();
  }
  bool WrittenByTheRun() const { return ByTheRun; }
  std::string Text() {
    std::lock_guard<std::mutex> lock(Guard);
    return Taken;
  }

 protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    std::unique_lock<std::mutex> lock(Guard);
    if (std::this_thread::get_id() == Run) {
      ByTheRun = true;
    } else {
      Changed.wait(lock, [this] { return Open; });
    }
    Taken.append(s, static_cast<std::size_t>(n));
    return n;
  }
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    xsputn(&ch, 1);
    return c;
  }

 private:
  const std::thread::id Run = std::this_thread::get_id();
  std::mutex Guard;
  std::condition_variable Changed;
  bool Open = false;
  std::atomic<bool> ByTheRun{false};
  std::string Taken;
};

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool IsSubsequence(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
  auto at = whole.begin();
  for (const std::string& line : part) {
    at = std::find(at, whole.end(), line);
    if (at == whole.end()) return false;
    ++at;
  }
  return true;
}

// Stderr beside stdout, both read as one (2>&1): each line comes out where it was written, though
// stdout's lines go out through their own thread.
TEST(ConsoleOutletOrder, WhatIsWrittenBesidesFollowsTheLinesWrittenBeforeIt) {
  std::ostringstream both;
  std::string expected;
  {
    LineOutlet outlet(both, LineOutlet::DefaultCapacity, &both);
    for (int i = 0; i < 300; ++i) {
      outlet.Stream() << "out " << i << "\n";
      outlet.Besides() << "err " << i << "\n";
      expected += "out " + std::to_string(i) + "\nerr " + std::to_string(i) + "\n";
    }
    outlet.Drain();
  }
  EXPECT_EQ(both.str(), expected);
}

// A reader of stdout that stalls for the whole flash holds up nothing: the run never writes stdout
// itself, the modem takes both stages, and once the reader reads again it gets every line, or with
// a buffer too small for them whole lines alone, the count of the others on stderr and in the
// JSON outcome.
TEST(ConsoleStalledReader, TheFlashGoesOnAndOnlyWholeLinesAreDropped) {
  for (const bool json : {false, true}) {
    std::vector<std::string> everything;
    for (const std::size_t buffer : {LineOutlet::DefaultCapacity, std::size_t{300}}) {
      SCOPED_TRACE(std::string(json ? "json, " : "text, ") + std::to_string(buffer));
      ConsoleRunFixture f;
      StalledReader reader;
      std::ostream out(&reader);
      f.OutTo = &out;
      f.Json = json;
      VirtualModem& modem = f.AddModem(1);
      f.BeforeShow = [&] {
        f.App->Form().Memo1.ObserveLines([&](const std::string& line) {
          if (line == "Complete.") reader.LetIn();
        });
      };
      ConsoleOptions options;
      options.AssumeYes = true;
      options.StdoutBuffer = buffer;
      f.Run(options);
      ASSERT_EQ(f.Front->Status(), ExitFlashed) << f.Err.str();
      EXPECT_EQ(modem.Uploads().size(), 2u);
      EXPECT_TRUE(modem.ResetReceived());
      EXPECT_FALSE(reader.WrittenByTheRun());
      const std::vector<std::string> lines = LinesOf(reader.Text());
      ASSERT_FALSE(lines.empty());
      if (buffer == LineOutlet::DefaultCapacity) {
        everything = lines;
        EXPECT_EQ(f.Err.str().find("did not reach stdout"), std::string::npos) << f.Err.str();
        EXPECT_EQ(lines.back().find("dropped_lines"), std::string::npos);
        continue;
      }
      ASSERT_LT(lines.size(), everything.size());
      // The outcome is the run's last word and never one of those dropped.
      if (json) {
        EXPECT_EQ(lines.back().rfind("{\"type\":\"outcome\"", 0), 0u) << lines.back();
        EXPECT_NE(lines.back().find(",\"dropped_lines\":" + std::to_string(everything.size() - lines.size()) + "}"),
                  std::string::npos)
            << lines.back();
        std::vector<std::string> before(lines.begin(), lines.end() - 1);
        std::vector<std::string> all(everything.begin(), everything.end() - 1);
        EXPECT_TRUE(IsSubsequence(before, all));
      } else {
        EXPECT_TRUE(IsSubsequence(lines, everything));
      }
      const std::string dropped = std::to_string(everything.size() - lines.size());
      EXPECT_NE(f.Err.str().find("pelmora-flash: " + dropped +
                                 " lines of the event log did not reach stdout: its reader did not keep up.\n"),
                std::string::npos)
          << f.Err.str();
    }
  }
}

}  // namespace
