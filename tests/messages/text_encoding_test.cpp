// Windows-1252 to UTF-8 at the program's edge, and back, by the code page's own table.
#include "messages/text_encoding.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/charset.h"

namespace {

TEST(Cp1252ToUtf8, ConvertsByteForByte) {
  struct Case {
    std::string Cp1252;
    std::string Utf8;
  };
  const Case cases[] = {
      {"", ""},
      {"Complete.", "Complete."},
      {"\xFC\xE4\xF6\xDC\xC4\xD6\xDF", "\xC3\xBC\xC3\xA4\xC3\xB6\xC3\x9C\xC3\x84\xC3\x96\xC3\x9F"},  // umlauts, sharp s
      {"\xE9\xE8\xEA\xE0\xF3\xE7", "\xC3\xA9\xC3\xA8\xC3\xAA\xC3\xA0\xC3\xB3\xC3\xA7"},              // accents
      {"n\xB0" "1", "n\xC2\xB0" "1"},                                                                  // degree sign
      {"\x80\x93\x94", "\xE2\x82\xAC\xE2\x80\x9C\xE2\x80\x9D"},  // the euro and quotes of 0x80..0x9F
      {std::string("a\0b", 3), std::string("a\0b", 3)},
      // Bytes the code page leaves undefined still convert, to the replacement character.
      {"x\x81y\x9D", "x\xEF\xBF\xBDy\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) EXPECT_EQ(Cp1252ToUtf8(c.Cp1252), c.Utf8);
}

TEST(Cp1252ToUtf8, LongTextConvertsWhole) {
  std::string in;
  std::string expected;
  for (int i = 0; i < 1000; ++i) {
    in += "a\xFC";
    expected += "a\xC3\xBC";
  }
  EXPECT_EQ(Cp1252ToUtf8(in), expected);
}

TEST(Utf8ToCp1252, RepresentableTextOnly) {
  EXPECT_EQ(Utf8ToCp1252(""), "");
  EXPECT_EQ(Utf8ToCp1252("M\xC3\xBCller n\xC2\xB0" "1 \xE2\x82\xAC"), "M\xFCller n\xB0" "1 \x80");
  EXPECT_EQ(Utf8ToCp1252("\xE6\x97\xA5\xE6\x9C\xAC"), std::nullopt);  // no such characters
  EXPECT_EQ(Utf8ToCp1252("ab\xC3"), std::nullopt);                       // cut inside a character
  EXPECT_EQ(Utf8ToCp1252("\xFC"), std::nullopt);                         // not UTF-8 at all
}

// Every character of the table, against the system's own converter: a wrong entry shows here.
TEST(Cp1252Table, AgreesWithTheSystemBothWays) {
  const std::string undefined = "\x81\x8D\x8F\x90\x9D";
  for (int b = 1; b < 0x100; ++b) {
    const std::string byte(1, static_cast<char>(b));
    const std::string utf8 = Cp1252ToUtf8(byte);
    if (undefined.find(byte) != std::string::npos) {
      EXPECT_EQ(Utf8ToCp1252(utf8), std::nullopt) << b;
      continue;
    }
    EXPECT_EQ(ConvertFromUtf8(utf8, "WINDOWS-1252"), byte) << b;
    EXPECT_EQ(Utf8ToCp1252(utf8), byte) << b;
  }
}

TEST(CheckedUtf8, KeepsCharactersAndMarksWhatIsNone) {
  struct Case {
    std::string In;
    std::string Out;
  };
  const Case cases[] = {
      {"", ""},
      {"plain", "plain"},
      {"J\xC3\xBCrgen \xE2\x82\xAC \xF0\x9F\x98\x80", "J\xC3\xBCrgen \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"J\xFCrgen", "J?rgen"},                // Latin-1, not UTF-8
      {"ab\xE2\x82", "ab?"},                  // cut short at the end
      {"\xE2\x82x", "?x"},                    // cut short before another character
      {"\xC0\xAF.", "?."},                    // overlong slash
      {"\xED\xA0\x80.", "?."},               // a surrogate
      {"\x80\x80\x80.", "?."},               // stray continuation bytes are one mark
      {"\xFE\xFF", "??"},
  };
  for (const Case& c : cases) EXPECT_EQ(CheckedUtf8(c.In), c.Out) << c.In;
}

TEST(Utf8ToCp1252, RefusesWhatIsNotWellFormed) {
  EXPECT_EQ(Utf8ToCp1252("\xC0\xAF"), std::nullopt);      // overlong
  EXPECT_EQ(Utf8ToCp1252("\xED\xA0\x80"), std::nullopt);  // a surrogate
  EXPECT_EQ(Utf8ToCp1252("\xC2\x80"), std::nullopt);      // a C1 control: that byte means the euro here
  EXPECT_EQ(Utf8ToCp1252("\xEF\xBF\xBD"), std::nullopt);  // the replacement character has no byte
}

}  // namespace
