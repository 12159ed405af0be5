// The languages the user asked for, read from the environment as gettext reads it.
#include "platform/user_language.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

TEST(UserLanguages, TheLocaleDecidesAndLanguageComesFirstUnlessItIsC) {
  struct Case {
    const char* LcAll;
    const char* LcMessages;
    const char* Lang;
    const char* Language;
    std::vector<std::string> Expected;
  };
  const Case cases[] = {
      {"", "", "de_DE.UTF-8", "", {"de_DE.UTF-8"}},
      {"", "fr_FR.UTF-8", "de_DE.UTF-8", "", {"fr_FR.UTF-8"}},
      {"it_IT", "fr_FR.UTF-8", "de_DE.UTF-8", "", {"it_IT"}},
      {"", "", "fr_FR.UTF-8", "es:de", {"es", "de", "fr_FR.UTF-8"}},
      // The C locale wants the untranslated texts, whatever LANGUAGE says.
      {"C", "", "de_DE.UTF-8", "de", {"C"}},
      {"", "", "C.UTF-8", "fr", {"C"}},
      {"", "", "", "de", {"C"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.LcAll) + "/" + c.LcMessages + "/" + c.Lang + "/" + c.Language);
    setenv("LC_ALL", c.LcAll, 1);
    setenv("LC_MESSAGES", c.LcMessages, 1);
    setenv("LANG", c.Lang, 1);
    setenv("LANGUAGE", c.Language, 1);
    EXPECT_EQ(UserLanguages(), c.Expected);
  }
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE"}) unsetenv(name);
}

}  // namespace
