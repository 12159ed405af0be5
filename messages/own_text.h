#pragma once
// The program's own texts (verdicts, errors, questions, help) are written in English in the
// sources, each marked with Tr() so that the template po/pelmora-flash.pot can be made from them;
// the translations in po/*.po are built into a table, so no program needs a runtime to find them.
// Texts are Windows-1252 bytes, like the catalogue's. doc/translations.md says how to add one.
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

// english in the language of the program's texts; english itself where the language is English,
// or where the text has no translation yet.
const char* Tr(const char* english);
const char* Tr(const char* english, int languageIndex);

// Marks a text for the template where the text stands apart from the Tr() that translates it
// (a constant, a table's cell).
constexpr const char* TrLater(const char* english) { return english; }

// The language of the texts: the firmware's once it is known, the user's before that. An index
// outside 1..LanguageCount leaves it as it was.
void SetTextLanguage(int languageIndex);
int TextLanguage();

// text with {1}, {2}, ... replaced by values in order: a translation may move them around.
std::string Fill(std::string_view text, std::initializer_list<std::string_view> values);

// The language of the texts stays English whatever SetTextLanguage is told later: the JSON
// answer is read by scripts, and every text of such a run stays English with it.
void KeepTextsEnglish();

// The LanguageIndex of the first of names (locale names or language tags, "de_DE.UTF-8", "fr",
// "it-IT") that is one of ours; English when none is, the "C" locale included.
int LanguageIndexOfLocales(const std::vector<std::string>& names);
