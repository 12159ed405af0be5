#include "frontends/console/error_text.h"

#include "messages/own_text.h"
#include "messages/text_encoding.h"

namespace {

bool IsValidUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    char32_t value = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      // C0 and C1 could only begin overlong forms, so leads start at C2 and the range check below
      // needs no case for length 2.
      length = 2;
      value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      value = lead & 0x07;
    } else {
      return false;
    }
    // A Windows-1252 E9 as the last byte asks for three bytes and fails here, before anything past
    // the end is read.
    if (i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      value = (value << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if ((length == 3 && value < 0x800) || (length == 4 && (value < 0x10000 || value > 0x10FFFF)) ||
        (value >= 0xD800 && value <= 0xDFFF)) {
      return false;
    }
    i += length;
  }
  return true;
}

}  // namespace

std::string ErrorTextToUtf8(std::string_view text) {
  if (IsValidUtf8(text)) return std::string(text);
  return Cp1252ToUtf8(text);
}

std::string SpokenErrorText(const std::string& utf8) {
  static const char* const Phrases[] = {
      TrLater("the device closed the line (hang-up)"),
      TrLater("the device was unplugged"),
      TrLater("the line failed: "),
  };
  std::string text = utf8;
  for (const char* english : Phrases) {
    const std::size_t at = text.find(english);
    if (at != std::string::npos) text.replace(at, std::string_view(english).size(), Cp1252ToUtf8(Tr(english)));
  }
  return text;
}
