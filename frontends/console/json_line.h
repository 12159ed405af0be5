#pragma once
// One JSON object on one line, built field by field in the order given. Texts go in as UTF-8 and
// come out quoted, with the characters JSON does not allow bare escaped; bytes that are not UTF-8
// (a device path can hold any) come out as U+FFFD, one for each broken sequence.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// text as a JSON string, quotes included.
std::string JsonQuoted(std::string_view utf8);

class JsonLine {
 public:
  JsonLine& Text(std::string_view name, std::string_view utf8);
  JsonLine& Number(std::string_view name, std::int64_t value);
  JsonLine& Flag(std::string_view name, bool value);
  JsonLine& Null(std::string_view name);
  JsonLine& Texts(std::string_view name, const std::vector<std::string>& utf8);
  // The object, without a line end.
  std::string Str() const { return Body + "}"; }

 private:
  JsonLine& Name(std::string_view name);

  std::string Body = "{";
};
