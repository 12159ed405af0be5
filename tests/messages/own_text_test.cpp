// The program's own texts in the five languages, and the choice of language.
#include "messages/own_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "messages/languages.h"
#include "messages/message_catalog.h"

namespace {

// Every language but English has its own words for a text of each kind the program writes, in
// Windows-1252 bytes; a text nobody translated is the English.
TEST(OwnText, EachLanguageHasItsOwnWords) {
  const char* const english = "Nothing was flashed.";
  const char* const expected[] = {"Nothing was flashed.", "Es wurde nichts geflasht.",
                                  "Rien n'a \xE9t\xE9 flash\xE9.", "Non \xE8 stato scritto niente.",
                                  "No se ha grabado nada."};
  for (int language = 1; language <= LanguageCount; ++language) {
    EXPECT_STREQ(Tr(english, language), expected[language - 1]) << language;
  }
  EXPECT_STREQ(Tr("a text no source has", 2), "a text no source has");
  EXPECT_STREQ(Tr(english, 0), english);
  EXPECT_STREQ(Tr(english, LanguageCount + 1), english);
}

TEST(OwnText, TheCurrentLanguageIsTheLastOneSet) {
  SetTextLanguage(LanguageIndexOf("fr"));
  EXPECT_STREQ(Tr("Options:"), "Options :");
  SetTextLanguage(0);  // not a language: the texts keep theirs
  EXPECT_EQ(TextLanguage(), LanguageIndexOf("fr"));
  SetTextLanguage(EnglishIndex);
  EXPECT_STREQ(Tr("Options:"), "Options:");
}

TEST(OwnText, FillPutsTheValuesWhereTheTextSays) {
  EXPECT_EQ(Fill("der Lauf wurde bei {2} {1}", {"abgebrochen", "der Suche"}), "der Lauf wurde bei der Suche abgebrochen");
  EXPECT_EQ(Fill("--select {1}: COM{1}", {"3"}), "--select 3: COM3");
  // A placeholder without its value, and braces that are none, stay as they stand.
  EXPECT_EQ(Fill("{1} {2} {x} {", {"a"}), "a {2} {x} {");
}

TEST(OwnText, TheUsersLanguageIsTheFirstOfOursTheSystemNames) {
  struct Case {
    std::vector<std::string> Names;
    const char* Code;
  };
  const Case cases[] = {
      {{"de_DE.UTF-8"}, "de"},   {{"fr_CA"}, "fr"},        {{"it-IT"}, "it"},
      {{"es"}, "es"},            {{"pt_BR", "es_ES"}, "es"}, {{"nl_NL.UTF-8"}, "en"},
      {{"C"}, "en"},             {{}, "en"},               {{"en_GB", "de"}, "en"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LanguageIndexOfLocales(c.Names), LanguageIndexOf(c.Code)) << (c.Names.empty() ? "" : c.Names[0]);
  }
}

// The one list of languages: the trailer's language byte, the catalogue's columns and the
// answers that mean yes follow it.
TEST(OwnText, TheLanguageListDrivesTheCatalogue) {
  EXPECT_EQ(LanguageIndexOf("it"), 4);
  EXPECT_EQ(LookupMessage(msgComplete, LanguageIndexOf("de")), "Fertig.");
  EXPECT_EQ(LookupMessage(msgComplete, LanguageIndexOf("fr")), "Termin\xE9.");
  for (const Language& language : Languages) EXPECT_FALSE(language.YesWords.empty()) << language.Code;
}

}  // namespace
