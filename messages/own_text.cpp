/*
 * Finds the translation of an English source text by binary search in a byte-sorted table and
 * hands back the English pointer itself when there is none. The one-argument lookup uses a
 * process-wide language index, which SetTextLanguage moves until KeepTextsEnglish pins it. Fill
 * puts values into a text, and LanguageIndexOfLocales derives an index from locale names.
 */
#include "messages/own_text.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>

#include "messages/languages.h"
#include "messages/own_text_table.h"

namespace {

std::atomic<int> CurrentLanguage{EnglishIndex};
std::atomic<bool> EnglishKept{false};

}  // namespace

const char* Tr(const char* english, int languageIndex) {
  if (languageIndex <= EnglishIndex || languageIndex > LanguageCount) return english;
  const auto* end = OwnTexts + OwnTextCount;
  const auto* found = std::lower_bound(OwnTexts, end, english,
                                       [](const OwnTextRow& row, const char* key) { return std::strcmp(row.English, key) < 0; });
  // The search yields the first row not below the key, which may be another text, so equality is
  // checked too.
  if (found == end || std::strcmp(found->English, english) != 0) return english;
  // English has no column: German, index 2, reads column 0 and Spanish, index 5, column 3.
  const char* text = found->Translations[static_cast<std::size_t>(languageIndex - 2)];
  return text != nullptr ? text : english;
}

const char* Tr(const char* english) { return Tr(english, CurrentLanguage.load()); }

void SetTextLanguage(int languageIndex) {
  if (languageIndex >= 1 && languageIndex <= LanguageCount && !EnglishKept) CurrentLanguage = languageIndex;
}

void KeepTextsEnglish() {
  CurrentLanguage = EnglishIndex;
  EnglishKept = true;
}

int TextLanguage() { return CurrentLanguage.load(); }

std::string Fill(std::string_view text, std::initializer_list<std::string_view> values) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '{' && i + 2 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9' && text[i + 2] == '}') {
      const auto n = static_cast<std::size_t>(text[i + 1] - '1');
      // A placeholder without a value stays as written: with two values, "{3}" gives n = 2 and is
      // copied literally.
      if (n < values.size()) {
        out += *(values.begin() + n);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

int LanguageIndexOfLocales(const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    std::string code;
    for (const char c : name) {
      // Stops at the first non-letter, so "de_DE.UTF-8" is looked up as "de".
      if (!std::isalpha(static_cast<unsigned char>(c))) break;
      code += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (const int index = LanguageIndexOf(code); index != 0) return index;
  }
  return EnglishIndex;
}
