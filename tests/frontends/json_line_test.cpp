// JSON text: every character a reader would choke on is escaped, nothing else is touched.
#include <gtest/gtest.h>

#include "frontends/console/json_line.h"

// Compares the console front end's JSON output with exact text: JsonQuoted against a table,
// JsonLine through chained fields read back with Str().
TEST(JsonQuoted, EscapesWhatJsonForbidsAndKeepsUtf8) {
  const struct {
    // A std::string with a given length keeps the case that starts with a zero byte whole.
    std::string In;
    std::string Out;
  } cases[] = {
      {"", "\"\""},
      {"Complete.", "\"Complete.\""},
      {"say \"hi\" \\ now", "\"say \\\"hi\\\" \\\\ now\""},
      {"a\r\nb\tc", "\"a\\r\\nb\\tc\""},
      {std::string("\x00\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\\u007f\""},
      {"Dr\xC3\xBC" "cken \xE2\x82\xAC", "\"Dr\xC3\xBC" "cken \xE2\x82\xAC\""},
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
