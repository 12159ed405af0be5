// The progress text: redrawn in place on a terminal within its width, a line per tenth elsewhere,
// the stage named and "done" at the end; the texts that leave the program for a UTF-8 screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontends/console/error_text.h"
#include "frontends/console/progress_report.h"

namespace {

struct Sample {
  bool Visible;
  long long Progress;
  long long Max;
  long long NowMs;
};

struct ProgressCase {
  const char* Name;
  bool Terminal;
  std::vector<Sample> Samples;
  bool InterruptAtEnd;
  std::string Expected;
};

const ProgressCase ProgressCases[] = {
    {"PlainLinesEveryTenth", false,
     {{true, 0, 10000, 0}, {true, 500, 10000, 1000}, {true, 1000, 10000, 1500}, {true, 1500, 10000, 2000},
      {true, 2000, 10000, 2500}, {true, 10000, 10000, 4800}, {true, 10000, 10000, 5000}},
     false,
     "Flash progress:  10%  1000 of 10000 bytes\n"
     "Flash progress:  20%  2000 of 10000 bytes  1000 bytes/s  8 s left\n"
     "Flash progress: 100%  10000 of 10000 bytes  2500 bytes/s  done\n"},
    {"PlainLineWithoutARateOnTheFirstReport", false, {{true, 5000, 10000, 50}}, false,
     "Flash progress:  50%  5000 of 10000 bytes\n"},
    {"TerminalRedrawsOneLineAndEndsItBeforeOthers", true,
     {{true, 2000, 8000, 0}, {true, 3000, 8000, 500}, {true, 4000, 8000, 1000}, {true, 4000, 8000, 1500}}, true,
     "\rFlash progress:  25%  2000 of 8000 bytes\x1b[K"
     "\rFlash progress:  37%  3000 of 8000 bytes\x1b[K"
     "\rFlash progress:  50%  4000 of 8000 bytes  2000 bytes/s  2 s left\x1b[K\n"},
    {"TerminalLineEndsWhenTheGaugeGoes", true, {{true, 100, 100, 0}, {false, 0, 100, 10}}, true,
     "\rFlash progress: 100%  100 of 100 bytes  done\x1b[K\n"},
    {"ASecondUploadStartsAfresh", false,
     {{true, 9000, 9000, 0}, {true, 0, 9000, 10}, {true, 0, 3000, 20}, {true, 300, 3000, 30}}, false,
     "Flash progress: 100%  9000 of 9000 bytes  done\n"
     "Flash progress:  10%  300 of 3000 bytes\n"},
    {"NothingForAHiddenOrEmptyGauge", true, {{false, 50, 100, 0}, {true, 0, 0, 0}, {true, 0, 100, 0}}, true, ""},
};

class Progress : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(Progress, WritesTheExpectedText) {
  const ProgressCase& c = GetParam();
  ProgressReport report(c.Terminal);
  std::string out;
  for (const Sample& s : c.Samples) out += report.Update(s.Visible, s.Progress, s.Max, s.NowMs);
  if (c.InterruptAtEnd) out += report.Interrupt();
  EXPECT_EQ(out, c.Expected);
  EXPECT_EQ(report.Interrupt(), "");
}

// The driver takes a first burst at once; only what left it counts, and never more than the line's
// byte rate (115200 baud: 11520 bytes a second).
TEST(ProgressRate, CountsWhatReachedTheLineAndNeverMoreThanTheBaudRate) {
  struct Case {
    const char* Name;
    int Baud;
    long long Held;
    std::string Expected;
  };
  const Case cases[] = {
      {"driver holds 4000", 0, 4000, "Flash progress:  50%  50000 of 100000 bytes  20000 bytes/s  3 s left\n"},
      {"capped at 115200 baud", 115200, 0, "Flash progress:  50%  50000 of 100000 bytes  11520 bytes/s  5 s left\n"},
      {"below the cap", 115200, 35000, "Flash progress:  50%  50000 of 100000 bytes  4500 bytes/s  19 s left\n"},
  };
  for (const Case& c : cases) {
    ProgressReport report(false);
    report.SetBaud(c.Baud);
    EXPECT_EQ(report.Update(true, 10000, 100000, 0, 4000), "Flash progress:  10%  10000 of 100000 bytes\n") << c.Name;
    EXPECT_EQ(report.Update(true, 50000, 100000, 2000, c.Held), c.Expected) << c.Name;
  }
}

INSTANTIATE_TEST_SUITE_P(Reports, Progress, ::testing::ValuesIn(ProgressCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// What a terminal redraw shows, without the carriage return in front and the erase behind.
std::string Shown(const std::string& redraw) {
  EXPECT_EQ(redraw.rfind('\r', 0), 0u) << redraw;
  EXPECT_GE(redraw.size(), 4u);
  EXPECT_EQ(redraw.substr(redraw.size() - 3), "\x1b[K") << redraw;
  return redraw.size() < 4 ? redraw : redraw.substr(1, redraw.size() - 4);
}

// A main-code upload on a terminal of some width: halfway with a rate and a time left, then the
// last block handed over while the driver still holds some of it.
struct FitCase {
  const char* Name;
  int Columns;  // 0: the width is not known
  int Stage;    // the upload phase: 1 boot code, 2 main code
  std::string Halfway;
  std::string Whole;
};

const FitCase FitCases[] = {
    {"WideTerminalGetsEverything", 120, 2,
     "Flash progress: main code  50%  50000 of 100000 bytes  11520 bytes/s  5 s left",
     "Flash progress: main code 100%  100000 of 100000 bytes  11520 bytes/s  done"},
    {"UnknownWidthIsNotCut", 0, 1,
     "Flash progress: boot code  50%  50000 of 100000 bytes  11520 bytes/s  5 s left",
     "Flash progress: boot code 100%  100000 of 100000 bytes  11520 bytes/s  done"},
    {"OneColumnMoreThanTheLineIsEnough", 79, 2,
     "Flash progress: main code  50%  50000 of 100000 bytes  11520 bytes/s  5 s left",
     "Flash progress: main code 100%  100000 of 100000 bytes  11520 bytes/s  done"},
    {"TheLastColumnStaysEmpty", 78, 2, "Flash progress: main code  50%  50000 of 100000 bytes  5 s left",
     "Flash progress: main code 100%  100000 of 100000 bytes  11520 bytes/s  done"},
    {"RateGoesFirst", 64, 2, "Flash progress: main code  50%  50000 of 100000 bytes  5 s left",
     "Flash progress: main code 100%  100000 of 100000 bytes  done"},
    {"ThenTheByteCounts", 41, 2, "Flash progress: main code  50%  5 s left", "Flash progress: main code 100%  done"},
    {"ThenTheWordsInFront", 30, 2, "main code  50%  5 s left", "main code 100%  done"},
    {"ThenTheEndIsCut", 12, 2, "main code  ", "main code 1"},
    {"NoStageKnown", 0, 0, "Flash progress:  50%  50000 of 100000 bytes  11520 bytes/s  5 s left",
     "Flash progress: 100%  100000 of 100000 bytes  11520 bytes/s  done"},
    {"NoStageOnANarrowTerminal", 16, 0, "50%  5 s left", "100%  done"},
};

class ProgressFit : public ::testing::TestWithParam<FitCase> {};

TEST_P(ProgressFit, NamesTheStageFitsTheWidthAndEndsDone) {
  const FitCase& c = GetParam();
  ProgressReport report(true, [&c] { return c.Columns; }, [&c] { return c.Stage; });
  report.SetBaud(115200);
  Shown(report.Update(true, 10000, 100000, 0));
  EXPECT_EQ(Shown(report.Update(true, 50000, 100000, 2000)), c.Halfway);
  EXPECT_EQ(Shown(report.Update(true, 100000, 100000, 6000, 3000)), c.Whole);
}

INSTANTIATE_TEST_SUITE_P(Widths, ProgressFit, ::testing::ValuesIn(FitCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// However narrow the window, and however often it is resized during the upload, no redraw reaches
// the last column: one that did would wrap, and every later redraw would scroll the screen.
TEST(ProgressWidth, NoRedrawWrapsAtAnyWidth) {
  int columns = 0;
  ProgressReport report(true, [&columns] { return columns; }, [] { return 1; });
  report.SetBaud(115200);
  for (int width = 1; width <= 100; ++width) {
    columns = width;
    const std::string redraw = report.Update(true, width * 1000, 100000, width * 100);
    EXPECT_LT(Shown(redraw).size(), static_cast<std::size_t>(width)) << redraw;
  }
}

struct TextCase {
  const char* Name;
  std::string In;
  std::string Out;
};

const TextCase TextCases[] = {
    {"Ascii", "Range check error", "Range check error"},
    {"Utf8PathStaysAsItIs", "Cannot open /home/j\xC3\xBCrgen/com2: Permission denied",
     "Cannot open /home/j\xC3\xBCrgen/com2: Permission denied"},
    {"Cp1252TextIsConverted", "Dr\xFC" "cken", "Dr\xC3\xBC" "cken"},
    {"Cp1252EuroSignIsConverted", "5 \x80", "5 \xE2\x82\xAC"},
    {"TruncatedSequenceIsCp1252", "ab\xC3", "ab\xC3\x83"},
    {"OverlongFormIsCp1252", "\xC0\xAF", "\xC3\x80\xC2\xAF"},
    {"SurrogateIsCp1252", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
};

class ErrorText : public ::testing::TestWithParam<TextCase> {};

TEST_P(ErrorText, ReachesTheScreenAsUtf8) { EXPECT_EQ(ErrorTextToUtf8(GetParam().In), GetParam().Out); }

INSTANTIATE_TEST_SUITE_P(Texts, ErrorText, ::testing::ValuesIn(TextCases),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
