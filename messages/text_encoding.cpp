#include "messages/text_encoding.h"

#include <cstdint>

namespace {

// What Windows-1252 puts where Latin-1 has its control characters; 0 where it puts nothing.
constexpr char32_t Specials[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,       // 0x88
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,  // 0x98
};

constexpr char32_t Replacement = 0xFFFD;

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The character that starts at text[at] and its length in bytes; length 0 when no well-formed
// character starts there (an overlong form, a surrogate, a stray continuation byte, or one cut
// short). The old five- and six-byte forms beyond U+10FFFF still decode, as they do for the
// system's converter: what the text carried passes on unchanged.
struct Decoded {
  char32_t Char = 0;
  std::size_t Length = 0;
};

Decoded DecodeUtf8(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return {lead, 1};
  struct Form {
    unsigned char First, Last, Bits;
    std::size_t Length;
    char32_t Least;
  };
  static constexpr Form Forms[] = {
      {0xC2, 0xDF, 0x1F, 2, 0x80},      {0xE0, 0xEF, 0x0F, 3, 0x800},       {0xF0, 0xF7, 0x07, 4, 0x10000},
      {0xF8, 0xFB, 0x03, 5, 0x200000}, {0xFC, 0xFD, 0x01, 6, 0x4000000},
  };
  const Form* form = nullptr;
  for (const Form& f : Forms) {
    if (lead >= f.First && lead <= f.Last) form = &f;
  }
  if (form == nullptr || text.size() - at < form->Length) return {};
  char32_t c = lead & form->Bits;
  for (std::size_t i = 1; i < form->Length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return {};
    c = (c << 6) | (byte(at + i) & 0x3F);
  }
  if (c < form->Least || (c >= 0xD800 && c <= 0xDFFF)) return {};
  return {c, form->Length};
}

}  // namespace

std::string Cp1252ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto b = static_cast<unsigned char>(ch);
    if (b >= 0x80 && b < 0xA0) {
      const char32_t special = Specials[b - 0x80];
      AppendUtf8(out, special != 0 ? special : Replacement);
    } else {
      AppendUtf8(out, b);
    }
  }
  return out;
}

std::optional<std::string> Utf8ToCp1252(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const Decoded d = DecodeUtf8(text, at);
    if (d.Length == 0) return std::nullopt;
    at += d.Length;
    // Language tags say nothing a code page could keep; the system's converter drops them too.
    if (d.Char >= 0xE0000 && d.Char <= 0xE007F) continue;
    if (d.Char < 0x80 || (d.Char >= 0xA0 && d.Char <= 0xFF)) {
      out += static_cast<char>(d.Char);
      continue;
    }
    std::size_t found = 0;
    while (found < 32 && Specials[found] != d.Char) ++found;
    if (found == 32) return std::nullopt;
    out += static_cast<char>(0x80 + found);
  }
  return out;
}

std::string SpelledOutInAscii(std::string_view text) {
  // Latin-1's letters from U+00C0 on, "" where a letter stays for the converter.
  static constexpr const char* Latin[64] = {
      "A", "A", "A", "A", "Ae", "A", "AE", "C", "E", "E", "E", "E", "I", "I", "I", "I",  // U+00C0
      "D", "N", "O", "O", "O", "O", "Oe", "", "O", "U", "U", "U", "Ue", "Y", "", "ss",   // U+00D0
      "a", "a", "a", "a", "ae", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i", "i",  // U+00E0
      "d", "n", "o", "o", "o", "o", "oe", "", "o", "u", "u", "u", "ue", "y", "", "y",    // U+00F0
  };
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const Decoded d = DecodeUtf8(text, at);
    if (d.Length == 0) {
      out += text[at++];
      continue;
    }
    const std::string_view original = text.substr(at, d.Length);
    at += d.Length;
    if (d.Char == 0xA1 || d.Char == 0xBF) continue;  // the opening marks of a Spanish question or exclamation
    const char* spelled = d.Char >= 0xC0 && d.Char <= 0xFF ? Latin[d.Char - 0xC0]
                          : d.Char == 0x152                ? "OE"
                          : d.Char == 0x153                ? "oe"
                                                           : "";
    if (*spelled != '\0') {
      out += spelled;
    } else {
      out.append(original);
    }
  }
  return out;
}

std::string CheckedUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const Decoded d = DecodeUtf8(text, at);
    if (d.Length != 0) {
      out.append(text.substr(at, d.Length));
      at += d.Length;
      continue;
    }
    out += '?';
    do {
      ++at;
    } while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80);
  }
  return out;
}
