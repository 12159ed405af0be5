#pragma once
// The translated texts, generated from po/*.po at build time: one row an English text, sorted by
// its bytes, with its German, French, Italian and Spanish forms (nullptr where one is missing).
#include <cstddef>

#include "messages/languages.h"

struct OwnTextRow {
  const char* English;
  const char* Translations[LanguageCount - 1];
};

extern const OwnTextRow OwnTexts[];
extern const std::size_t OwnTextCount;
