// Headless runs in each of the five languages: every line the program writes of its own on stderr
// is in the firmware's language, and the answers the question takes are that language's too.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/run_report.h"
#include "tests/frontends/console_run_fixture.h"
#include "messages/languages.h"
#include "messages/own_text.h"

namespace {

// The English the program would write on stderr; a line in another language holds none of it.
// ("boot loader" and "bytes" are Italian and Spanish words as well.)
const char* const EnglishWords[] = {"was not flashed", "was flashed", "Nothing was flashed", "nothing was flashed",
                                    "Flash progress", "Flash the modem", "nothing was written", "running ",
                                    "the boot loader", " of ", "stopped by", "run-time error", "by a signal", "the device"};

// What each language's stderr holds in every run below, beside the run's own words.
struct LanguageCase {
  const char* Code;
  const char* NotFlashed;  // the verdict of a run that did not flash the modem
  const char* Yes;         // a yes of that language's own
};

const LanguageCase Languages5[] = {
    {"en", "was not flashed", "yes"},
    {"de", "wurde nicht geflasht", "ja"},
    {"fr", "n'a pas \xC3\xA9t\xC3\xA9 flash\xC3\xA9", "oui"},
    {"it", "non \xC3\xA8 stato aggiornato", "s\xC3\xAC"},
    {"es", "no se ha actualizado", "s\xC3\xAD"},
};

struct RunCase {
  const char* Name;
  std::function<void(ConsoleRunFixture&)> SetUp;
  bool Yes;           // --yes; otherwise the language's yes is typed at the question
  int Status;
  bool Verdict;       // stderr ends with a verdict that the modem was not flashed
};

const RunCase Runs[] = {
    {"Flash", [](ConsoleRunFixture& f) { f.AddModem(2); }, false, ExitFlashed, false},
    {"Refusal",
     [](ConsoleRunFixture& f) {
       f.Pack.Trailer.Countries[0] = false;
       f.Pack.Trailer.Countries[1] = true;
       f.Modem.CountryCode = 16;
       f.AddModem(2);
     },
     true, ExitRefused, true},
    {"FailedUpload",
     [](ConsoleRunFixture& f) {
       f.Modem.Faults.FailVerdict = true;
       f.AddModem(2);
     },
     true, ExitNotFlashed, true},
    {"Stop",
     [](ConsoleRunFixture& f) {
       f.AddModem(2);
       f.BeforeShow = [&f] {
         // Once the firmware's language is known: the search has begun.
         f.Loop.ScheduleAt(f.Loop.NowMs() + 3000, [&f] { f.Front->StopRequested(StopRequest{false, "a signal (SIGTERM)"}); });
       };
     },
     true, ExitNotFlashed, true},
    {"NoModem", [](ConsoleRunFixture&) {}, true, ExitNoModem, false},
    {"RunTimeError",
     [](ConsoleRunFixture& f) {
       f.Modem.Faults.DropAfterBytes = 4000;
       f.AddModem(2);
     },
     true, ExitRunTimeError, true},
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class LanguageRuns : public ::testing::TestWithParam<std::tuple<LanguageCase, RunCase>> {
 protected:
  ~LanguageRuns() override { SetTextLanguage(EnglishIndex); }
};

TEST_P(LanguageRuns, StderrSpeaksTheFirmwaresLanguage) {
  const auto& [language, run] = GetParam();
  ConsoleRunFixture f;
  f.Pack.Trailer.Language = static_cast<std::uint8_t>(LanguageIndexOf(language.Code) - 1);
  run.SetUp(f);
  f.Run(ConsoleOptions{run.Yes, !run.Yes, false}, std::string(language.Yes) + "\n");
  const std::string err = f.Err.str();
  EXPECT_EQ(f.Front->Status(), run.Status) << err;
  EXPECT_FALSE(err.empty());
  if (std::getenv("SHOW")) std::cout << err;
  if (run.Verdict) {
    EXPECT_NE(err.find(language.NotFlashed), std::string::npos) << err;
  }
  if (language.Code == std::string("en")) return;
  for (const std::string& line : Lines(err)) {
    for (const char* english : EnglishWords) {
      EXPECT_EQ(line.find(english), std::string::npos) << "\"" << english << "\" in: " << line;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, LanguageRuns,
                         ::testing::Combine(::testing::ValuesIn(Languages5), ::testing::ValuesIn(Runs)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).Code) + "_" + std::get<1>(info.param).Name;
                         });

// A country refusal names both countries, so a shop can tell a wrong build from a wrong modem.
TEST(LanguageRuns, RefusalNamesTheModemsCountryAndTheBuilds) {
  ConsoleRunFixture f;
  f.Pack.Trailer.Countries[0] = false;
  f.Pack.Trailer.Countries[1] = true;
  f.Modem.CountryCode = 16;
  f.AddModem(2);
  f.Run(ConsoleOptions{true, false, false});
  EXPECT_NE(f.Err.str().find("the modem reports country 016 (Germany); this utility is built for 001 (Japan)"),
            std::string::npos)
      << f.Err.str();
}

// The English "y" is a yes in every language; an empty answer stays No.
TEST(LanguageRuns, PlainYesCountsEverywhereAndEmptyIsNo) {
  for (const char* answer : {"y\n", "\n"}) {
    ConsoleRunFixture f;
    f.Pack.Trailer.Language = 1;
    f.AddModem(2);
    f.Run(ConsoleOptions{false, true, false}, std::string(answer));
    EXPECT_EQ(f.Front->Status(), answer[0] == 'y' ? ExitFlashed : ExitNotFlashed) << f.Err.str();
    EXPECT_NE(f.Err.str().find("[j/N]"), std::string::npos) << f.Err.str();
  }
  SetTextLanguage(EnglishIndex);
}

}  // namespace
