// Texts in the character set of the user's locale.
#include "messages/locale_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <ostream>
#include <string>

#include "platform/exceptions.h"

namespace {

bool IsAscii(const std::string& text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

std::string EveryCp1252Byte() {
  std::string all;
  for (int c = 1; c < 0x100; ++c) all += static_cast<char>(c);
  return all;
}

struct CharsetCase {
  const char* Name;
  const char* Charset;
  std::string Cp1252;
  std::string Shown;
};

void PrintTo(const CharsetCase& c, std::ostream* os) { *os << c.Name; }

class Charsets : public testing::TestWithParam<CharsetCase> {};

TEST_P(Charsets, ProgramTextsAreShownInTheCharset) {
  EXPECT_EQ(LocaleText(GetParam().Charset).FromCp1252(GetParam().Cp1252), GetParam().Shown);
}

INSTANTIATE_TEST_SUITE_P(
    LocaleText, Charsets,
    testing::Values(
        CharsetCase{"Utf8KeepsTheUmlauts", "UTF-8", "Dr\xFC" "cken, \xC4nderung, Stra\xDF" "e",
                    "Dr\xC3\xBC" "cken, \xC3\x84nderung, Stra\xC3\x9F" "e"},
        CharsetCase{"Utf8NameIsNotCaseSensitive", "utf8", "\x80", "\xE2\x82\xAC"},
        // glibc's own transliteration outside any language: what it cannot spell becomes "?".
        CharsetCase{"AsciiTransliterates", "ANSI_X3.4-1968", "Stra\xDF" "e \x80 \x93" "a\x94 \xA9 \xBD",
                    "Strasse EUR \"a\" (C)  1/2 "},
        CharsetCase{"AsciiHasAQuestionMarkWhereNothingFits", "ANSI_X3.4-1968", "\x89", "?"},
        // The letters of the five languages are spelled out as their own writers do without accents.
        CharsetCase{"AsciiSpellsOutTheLetters", "ANSI_X3.4-1968",
                    "Ger\xE4t \xDC" "berpr\xFC" "fung Stra\xDF" "e verificaci\xF3n Termin\xE9 \xBF" "Actualizar? s\xEC \x9C" "uvre",
                    "Geraet Ueberpruefung Strasse verificacion Termine Actualizar? si oeuvre"},
        CharsetCase{"UndefinedBytesAreQuestionMarks", "ANSI_X3.4-1968", "x\x81y\x9D", "x?y?"},
        CharsetCase{"Latin1KeepsItsOwnLetters", "ISO-8859-1", "Dr\xFC" "cken \x80", "Dr\xFC" "cken EUR"},
        CharsetCase{"EmptyStaysEmpty", "ANSI_X3.4-1968", "", ""}),
    [](const testing::TestParamInfo<CharsetCase>& info) { return std::string(info.param.Name); });

TEST(LocaleText, AsciiTargetNeverGetsAHighByte) {
  const std::string shown = LocaleText("ANSI_X3.4-1968").FromCp1252(EveryCp1252Byte());
  EXPECT_TRUE(IsAscii(shown)) << shown;
  // Every byte shows as something: a long run of text is not cut short.
  EXPECT_GE(shown.size(), 255u);
}

TEST(LocaleText, Utf8FromTheSystemIsCheckedOnTheWay) {
  const LocaleText ascii("ANSI_X3.4-1968");
  EXPECT_EQ(ascii.FromUtf8("/home/j\xC3\xBCrgen: \xC3\x9F"), "/home/j?rgen: ss");
  // Japanese has nothing in ASCII; one mark a character, not one a byte.
  EXPECT_EQ(ascii.FromUtf8("\xE6\x97\xA5\xE6\x9C\xAC."), "??.");
  const LocaleText utf8("UTF-8");
  EXPECT_EQ(utf8.FromUtf8("J\xC3\xBCrgen"), "J\xC3\xBCrgen");
  // Bytes that are no UTF-8 (a Latin-1 file name) never reach a UTF-8 terminal as they are.
  EXPECT_EQ(utf8.FromUtf8("J\xFCrgen\xC3"), "J?rgen?");
}

TEST(LocaleText, LongTextConvertsWhole) {
  std::string in;
  std::string expected;
  for (int i = 0; i < 2000; ++i) {
    in += "\x80";
    expected += "EUR";
  }
  EXPECT_EQ(LocaleText("ANSI_X3.4-1968").FromCp1252(in), expected);
}

TEST(LocaleText, UnknownCharsetIsRefusedAtOnce) { EXPECT_THROW(LocaleText("NO-SUCH-CHARSET"), Exception); }

// The locale the test sets is the one it checks; the one before is put back.
class CurrentLocale : public testing::Test {
 protected:
  void SetUp() override { Saved = std::setlocale(LC_ALL, nullptr); }
  void TearDown() override { std::setlocale(LC_ALL, Saved.c_str()); }

 private:
  std::string Saved;
};

TEST_F(CurrentLocale, CLocaleShowsAscii) {
  ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
  const std::string shown = LocaleText::Current().FromCp1252("Keine Fehler beim \xFC" "berpr\xFC" "fen");
  EXPECT_EQ(shown, "Keine Fehler beim ueberpruefen");
}

TEST_F(CurrentLocale, Utf8LocaleShowsTheUmlauts) {
  ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
  EXPECT_EQ(LocaleText::Current().FromCp1252("\xFC" "berpr\xFC" "fen"), "\xC3\xBC" "berpr\xC3\xBC" "fen");
}

}  // namespace
