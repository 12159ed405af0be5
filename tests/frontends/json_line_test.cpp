// JSON text: every character a reader would choke on is escaped and every byte that is not UTF-8
// replaced, nothing else is touched.
#include <gtest/gtest.h>

#include "frontends/console/json_line.h"

TEST(JsonQuoted, EscapesWhatJsonForbidsAndKeepsUtf8) {
  const struct {
    std::string In;
    std::string Out;
  } cases[] = {
      {"", "\"\""},
      {"Complete.", "\"Complete.\""},
      {"say \"hi\" \\ now", "\"say \\\"hi\\\" \\\\ now\""},
      {"a\r\nb\tc", "\"a\\r\\nb\\tc\""},
      {std::string("\x00\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\\u007f\""},
      {"Dr\xC3\xBC" "cken \xE2\x82\xAC", "\"Dr\xC3\xBC" "cken \xE2\x82\xAC\""},
      {"\xF0\x9F\x93\x9E", "\"\xF0\x9F\x93\x9E\""},
  };
  for (const auto& c : cases) EXPECT_EQ(JsonQuoted(c.In), c.Out) << c.In;
}

// One U+FFFD for each broken sequence: a stray byte, a sequence cut short, an overlong form, a
// surrogate, a code point past U+10FFFF.
TEST(JsonQuoted, WritesBytesThatAreNotUtf8AsReplacementCharacters) {
  const std::string r = "\xEF\xBF\xBD";
  const struct {
    std::string In;
    std::string Out;
  } cases[] = {
      {"/dev/tty\xFF" "S1", "\"/dev/tty" + r + "S1\""},
      {"Dr\xFC" "cken", "\"Dr" + r + "cken\""},
      {"\x80\xBF", "\"" + r + r + "\""},
      {"\xE2\x82", "\"" + r + "\""},
      {"\xE2\x82" "A", "\"" + r + "A\""},
      {"\xC0\xAF", "\"" + r + r + "\""},
      {"\xE0\x80\xAF", "\"" + r + r + r + "\""},
      {"\xED\xA0\x80", "\"" + r + r + r + "\""},
      {"\xF4\x90\x80\x80", "\"" + r + r + r + r + "\""},
      {"\xF0\x9F\x93\"", "\"" + r + "\\\"\""},
  };
  for (const auto& c : cases) EXPECT_EQ(JsonQuoted(c.In), c.Out) << c.In;
}

TEST(JsonLine, FieldsInOrderWithTheirKinds) {
  JsonLine line;
  line.Text("type", "outcome").Number("status", -4).Flag("ok", false).Null("port").Texts("stages", {"boot", "ma\"in"});
  EXPECT_EQ(line.Str(), R"({"type":"outcome","status":-4,"ok":false,"port":null,"stages":["boot","ma\"in"]})");
  // An empty list keeps its field and is written as [], not null.
  EXPECT_EQ(JsonLine().Texts("none", {}).Str(), R"({"none":[]})");
}
