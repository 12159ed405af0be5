#pragma once
// The program's texts are Windows-1252 bytes; terminals and widgets want UTF-8. Both ways go
// through the code page's own table: its 32 characters at 0x80..0x9F, Latin-1 everywhere else.
#include <optional>
#include <string>
#include <string_view>

// Converts Windows-1252 text to UTF-8. The five byte values that code page leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) become U+FFFD, so any byte string converts.
std::string Cp1252ToUtf8(std::string_view text);

// Converts UTF-8 (from a command line) to Windows-1252; nothing when the text is not valid UTF-8
// or holds a character the code page lacks.
std::optional<std::string> Utf8ToCp1252(std::string_view text);

// text (UTF-8) with the letters of the five languages that plain ASCII lacks spelled out as their
// languages write them without accents ("Ger\xC3\xA4t" -> "Geraet", "Termin\xC3\xA9" -> "Termine"), and the
// Spanish opening marks dropped; every other character stays as it is.
std::string SpelledOutInAscii(std::string_view text);

// text with every byte that is not UTF-8, and every character cut short, shown as one "?" (with
// the continuation bytes that follow it): what a UTF-8 terminal may be given of a system text.
std::string CheckedUtf8(std::string_view text);
