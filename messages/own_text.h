#pragma once
// The program's own texts (verdicts, errors, questions, help) are written in English in the
// sources, each marked with Tr() so that the template po/pelmora-flash.pot can be made from them;
// the translations in po/*.po are built into a table, so no program needs a runtime to find them.
// Texts are Windows-1252 bytes, like the catalogue's. doc/translations.md says how to add one.
#include <initializer_list>
#include <string>
#include <string_view>

// english in the language of the program's texts; english itself where the language is English,
// or where the text has no translation yet.
const char* Tr(const char* english);
const char* Tr(const char* english, int languageIndex);

// The language of the texts: the firmware's once it is known, the user's before that. An index
// outside 1..LanguageCount leaves it as it was.
void SetTextLanguage(int languageIndex);
int TextLanguage();

// text with {1}, {2}, ... replaced by values in order: a translation may move them around.
std::string Fill(std::string_view text, std::initializer_list<std::string_view> values);

// The LanguageIndex of a locale name or language tag ("de_DE.UTF-8", "fr", "it-IT"); English for
// anything else, the "C" locale included.
int LanguageIndexOfLocale(std::string_view locale);
