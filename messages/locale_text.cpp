/*
 * Converts outgoing text to one character set fixed at construction, always by way of UTF-8:
 * Windows-1252 text is first made UTF-8, then converted again only if the target is something
 * else.
 */
#include "messages/locale_text.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "messages/text_encoding.h"
#include "platform/charset.h"

namespace {

bool IsUtf8Name(std::string name) {
  // The parameter is unsigned char because toupper is undefined for negative values, which a plain
  // char may hold.
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::toupper(c); });
  return name == "UTF-8" || name == "UTF8";
}

}  // namespace

// Target is declared before TargetIsUtf8 and so is initialised first; the test reads the member,
// as charset has already been moved from.
LocaleText::LocaleText(std::string charset) : Target(std::move(charset)), TargetIsUtf8(IsUtf8Name(Target)) {
  // An unknown name is a set-up fault; better said now than at the first line printed.
  if (!TargetIsUtf8) CheckCharsetConversion(Target);
}

LocaleText LocaleText::Current() { return LocaleText(LocaleCharset()); }

std::string LocaleText::FromCp1252(std::string_view text) const {
  std::string utf8 = Cp1252ToUtf8(text);
  // Text just built by Cp1252ToUtf8 is well formed, so the UTF-8 case skips the check that
  // FromUtf8 makes.
  return TargetIsUtf8 ? utf8 : FromUtf8(utf8);
}

std::string LocaleText::FromUtf8(std::string_view text) const {
  return TargetIsUtf8 ? CheckedUtf8(text) : ConvertFromUtf8(text, Target);
}
