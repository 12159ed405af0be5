#include "frontends/console/json_line.h"

#include <cstdio>

namespace {

// The length of the well-formed UTF-8 sequence at text[at], or 0 with bad set to how many bytes
// of it one U+FFFD stands for (the longest start of a sequence that could still have been sound).
std::size_t SequenceAt(std::string_view text, std::size_t at, std::size_t& bad) {
  const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  bad = 1;
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
  } else {
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (at + i >= text.size()) return 0;
    const unsigned char next = byte(at + i);
    if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) return 0;
    bad = i + 1;
  }
  return length;
}

}  // namespace

std::string JsonQuoted(std::string_view utf8) {
  std::string out = "\"";
  for (std::size_t at = 0; at < utf8.size();) {
    std::size_t bad = 0;
    const std::size_t length = SequenceAt(utf8, at, bad);
    if (length == 0) {
      out += "\xEF\xBF\xBD";  // U+FFFD: a strict reader takes the line whatever the bytes were
      at += bad;
      continue;
    }
    if (length > 1) {
      out += utf8.substr(at, length);
      at += length;
      continue;
    }
    const char c = utf8[at++];
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (byte < 0x20 || byte == 0x7f) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

JsonLine& JsonLine::Name(std::string_view name) {
  // Body starts as a lone brace; anything longer already holds a field and needs a comma.
  if (Body.size() > 1) Body += ',';
  Body += JsonQuoted(name);
  Body += ':';
  return *this;
}

JsonLine& JsonLine::Text(std::string_view name, std::string_view utf8) {
  Name(name).Body += JsonQuoted(utf8);
  return *this;
}

JsonLine& JsonLine::Number(std::string_view name, std::int64_t value) {
  Name(name).Body += std::to_string(value);
  return *this;
}

JsonLine& JsonLine::Flag(std::string_view name, bool value) {
  Name(name).Body += value ? "true" : "false";
  return *this;
}

JsonLine& JsonLine::Null(std::string_view name) {
  Name(name).Body += "null";
  return *this;
}

JsonLine& JsonLine::Texts(std::string_view name, const std::vector<std::string>& utf8) {
  // An empty list still yields a value, [].
  Name(name).Body += '[';
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    if (i > 0) Body += ',';
    Body += JsonQuoted(utf8[i]);
  }
  Body += ']';
  return *this;
}
