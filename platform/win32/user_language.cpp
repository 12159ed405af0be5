/*
 * Reduces the user's display language to one code; the region is dropped, so Austrian German gives
 * "de", and a language not listed gives "C".
 */
#include "platform/user_language.h"

#include <windows.h>

std::vector<std::string> UserLanguages() {
  switch (PRIMARYLANGID(GetUserDefaultUILanguage())) {
    case LANG_GERMAN: return {"de"};
    case LANG_FRENCH: return {"fr"};
    case LANG_ITALIAN: return {"it"};
    case LANG_SPANISH: return {"es"};
    case LANG_ENGLISH: return {"en"};
  }
  return {"C"};
}
