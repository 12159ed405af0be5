#pragma once
// The languages a build can speak, in the order of the trailer's language byte (0 English): the
// message catalogue's columns, the translated texts, the trailer dump's names and the packer's
// choices all follow this one list.
#include <array>
#include <string_view>

struct Language {
  std::string_view Code;  // what `pelmora-pack --language` takes, and the .po file's name
  std::string_view Name;
  std::string_view YesWords;  // the answers that mean yes, Windows-1252, one space between
};

constexpr std::array<Language, 5> Languages = {{
    {"en", "English", "y yes"},
    {"de", "German", "j ja"},
    {"fr", "French", "o oui"},
    {"it", "Italian", "s s\xEC si"},
    {"es", "Spanish", "s s\xED si"},
}};

constexpr int LanguageCount = static_cast<int>(Languages.size());

// The 1-based LanguageIndex of a code ("it" is 4); 0 when no language has it.
constexpr int LanguageIndexOf(std::string_view code) {
  for (int i = 0; i < LanguageCount; ++i) {
    if (Languages[static_cast<std::size_t>(i)].Code == code) return i + 1;
  }
  return 0;
}

constexpr int EnglishIndex = LanguageIndexOf("en");
static_assert(EnglishIndex == 1, "English is the trailer's language byte 0, the texts' own language");
