#include "platform/charset.h"

#include <windows.h>

#include <algorithm>
#include <cctype>

#include "platform/exceptions.h"
#include "platform/win32/console_output.h"
#include "platform/win32/wide_text.h"

namespace {

// A character set is a code page on Windows: "CP1252", "CP850", or one of the few names other
// systems give the same tables.
UINT CodePageOf(std::string name) {
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::toupper(c); });
  if (name == "UTF-8" || name == "UTF8") return CP_UTF8;
  if (name == "ANSI_X3.4-1968" || name == "ASCII" || name == "US-ASCII") return 20127;
  if (name == "ISO-8859-1" || name == "LATIN1") return 28591;
  if (name == "ISO-8859-15") return 28605;
  if (name.compare(0, 8, "WINDOWS-") == 0) name = "CP" + name.substr(8);
  if (name.size() > 2 && name.compare(0, 2, "CP") == 0 &&
      std::all_of(name.begin() + 2, name.end(), [](unsigned char c) { return std::isdigit(c) != 0; })) {
    const unsigned long page = std::stoul(name.substr(2));
    if (page > 0 && page < 65536 && IsValidCodePage(static_cast<UINT>(page))) return static_cast<UINT>(page);
  }
  return 0;
}

// One "?" for every byte that is not UTF-8 or a character cut short, as the conversion promises.
std::wstring WideOfCheckedUtf8(std::string_view text) {
  std::wstring out;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t length = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    bool whole = length > 0 && i + length <= text.size();
    for (std::size_t k = 1; whole && k < length; ++k) whole = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
    std::wstring part = whole ? Utf8ToWide(text.substr(i, length)) : std::wstring();
    if (!whole || part.empty() || part == L"\xFFFD") {
      out += L'?';
      ++i;
      while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
      continue;
    }
    out += part;
    i += length;
  }
  return out;
}

}  // namespace

// UTF-8 when the console is written in UTF-16; else the console's code page when there is a
// console (what a redirected run's reader sees too), else the system's ANSI code page.
std::string LocaleCharset() {
  if (ConsoleOutputIsUnicode()) return "UTF-8";
  const UINT page = GetConsoleOutputCP();
  return "CP" + std::to_string(page != 0 ? page : GetACP());
}

void CheckCharsetConversion(const std::string& charset) {
  if (CodePageOf(charset) == 0) throw Exception("no conversion from UTF-8 to " + charset + ": no such code page");
}

std::string ConvertFromUtf8(std::string_view text, const std::string& charset) {
  const UINT page = CodePageOf(charset);
  if (page == 0) throw Exception("no conversion from UTF-8 to " + charset + ": no such code page");
  const std::wstring wide = WideOfCheckedUtf8(text);
  if (page == CP_UTF8) return WideToUtf8(wide);
  if (wide.empty()) return {};
  // Windows' best fit stands in for a letter the page lacks ("u" for "ü" in ASCII), "?" where
  // nothing fits.
  const int size = static_cast<int>(wide.size());
  const int n = WideCharToMultiByte(page, 0, wide.data(), size, nullptr, 0, "?", nullptr);
  if (n <= 0) throw Exception("text conversion failed: " + SystemErrorText(GetLastError()));
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(page, 0, wide.data(), size, out.data(), n, "?", nullptr);
  return out;
}
