#include "messages/locale_text.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "messages/text_encoding.h"
#include "platform/charset.h"

namespace {

std::string Upper(std::string name) {
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::toupper(c); });
  return name;
}

bool IsUtf8Name(const std::string& name) { return Upper(name) == "UTF-8" || Upper(name) == "UTF8"; }

// The plain C locale's set, and its other names.
bool IsAsciiName(const std::string& name) {
  const std::string upper = Upper(name);
  return upper == "ANSI_X3.4-1968" || upper == "ASCII" || upper == "US-ASCII";
}

}  // namespace

// Target is declared before TargetIsUtf8 and so is initialised first; the test reads the member,
// as charset has already been moved from.
LocaleText::LocaleText(std::string charset) : Target(std::move(charset)), TargetIsUtf8(IsUtf8Name(Target)) {
  // An unknown name is a set-up fault; better said now than at the first line printed.
  if (!TargetIsUtf8) CheckCharsetConversion(Target);
}

LocaleText LocaleText::Current() { return LocaleText(LocaleCharset()); }

std::string LocaleText::FromCp1252(std::string_view text) const { return FromOwnUtf8(Cp1252ToUtf8(text)); }

std::string LocaleText::FromOwnUtf8(std::string_view text) const {
  if (TargetIsUtf8) return CheckedUtf8(text);
  // The converter would make a "?" of an umlaut; the reader gets the letters spelled out instead.
  if (IsAsciiName(Target)) return ConvertFromUtf8(SpelledOutInAscii(text), Target);
  return ConvertFromUtf8(text, Target);
}

std::string LocaleText::FromUtf8(std::string_view text) const {
  return TargetIsUtf8 ? CheckedUtf8(text) : ConvertFromUtf8(text, Target);
}
