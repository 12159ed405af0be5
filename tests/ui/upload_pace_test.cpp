// The words inside the gauge: the stage, the share and the time left, measured on the line.
#include "ui/upload_pace.h"

#include <gtest/gtest.h>

#include "messages/languages.h"
#include "messages/own_text.h"

namespace {

TEST(GaugeCaption, NamesTheStageTheShareAndTheTimeLeftOnceKnown) {
  struct Case {
    int Stage;
    std::int64_t Percent;
    std::optional<std::int64_t> Left;
    const char* Shown;
  };
  const Case cases[] = {
      {1, 0, std::nullopt, "Boot code  0%"},
      {1, 42, 12, "Boot code  42%  12 s left"},
      {2, 99, 1, "Main code  99%  1 s left"},
      {2, 100, 0, "Main code  100%"},
      {0, 7, 3, "7%  3 s left"},
  };
  for (const Case& c : cases) EXPECT_EQ(GaugeCaption(c.Stage, c.Percent, c.Left), c.Shown);
  // A German utility's gauge, in Windows-1252 like every caption.
  SetTextLanguage(LanguageIndexOf("de"));
  const std::string german = GaugeCaption(1, 42, 12);
  SetTextLanguage(EnglishIndex);
  EXPECT_EQ(german, "Bootcode  42%  noch 12 s");
}

TEST(UploadPace, MeasuresTheLineFromTheFirstReportCappedByTheBaudRate) {
  UploadPace pace;
  pace.SetBaud(9600);  // 960 bytes a second at most
  pace.Note(100, 5000);
  // Nothing is known in the first second.
  EXPECT_EQ(pace.SecondsLeft(10100, 600, 5900), std::nullopt);
  // 1000 bytes in 2 s: 500 a second, 9000 bytes to go take 18 s.
  EXPECT_EQ(pace.BytesPerSecond(1100, 7000), 500);
  EXPECT_EQ(pace.SecondsLeft(10100, 1100, 7000), 18);
  // More than the line carries is the buffers filling: the rate is the line's.
  EXPECT_EQ(pace.BytesPerSecond(5100, 7000), 960);
  EXPECT_EQ(pace.SecondsLeft(10100, 5100, 7000), 6);  // 5000 / 960, rounded up
  // A new upload measures afresh.
  pace.Reset();
  pace.Note(0, 9000);
  EXPECT_EQ(pace.SecondsLeft(1000, 500, 9500), std::nullopt);
}

}  // namespace
