/*
 * Builds a JSON object as a growing string: each field method has Name write the separator and
 * key, then appends its value. Body stays without its closing brace, which Str adds to a copy, so
 * more fields can follow.
 */
#include "frontends/console/json_line.h"

#include <cstdio>

std::string JsonQuoted(std::string_view utf8) {
  std::string out = "\"";
  for (const char c : utf8) {
    // Where char is signed, UTF-8 bytes from 0x80 up would compare below 0x20 and be escaped
    // without this cast.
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
