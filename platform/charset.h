#pragma once
// The character set the user's locale prints in, and conversion into a set the program does not
// write itself: the system's converter, with its transliterations ("EUR" for the euro sign where
// the set has none).
#include <string>
#include <string_view>

// The locale's character set as the system names it ("UTF-8", "ANSI_X3.4-1968", "ISO-8859-1");
// the program must have called setlocale() first.
std::string LocaleCharset();

// Raises Exception ("no conversion from UTF-8 to X: reason") when the system has no converter
// into charset.
void CheckCharsetConversion(const std::string& charset);

// text (UTF-8) in charset. A character the set lacks is transliterated, "?" where nothing better
// exists; a byte that is not UTF-8, or a character cut short, is one "?" as well.
std::string ConvertFromUtf8(std::string_view text, const std::string& charset);
