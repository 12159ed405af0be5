#pragma once
// Intel HEX texts for the tests: data records of 16 bytes and the end-of-file record.
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/sample_hex.h"

inline std::string HexRecord(int type, int address, const std::string& data) {
  return IntelHexRecord(static_cast<std::uint16_t>(address & 0xFFFF), static_cast<std::uint8_t>(type),
                        std::vector<std::uint8_t>(data.begin(), data.end()));
}

// A HEX file of size data bytes; "\r\n" after every record.
inline std::string HexFile(std::size_t size, const std::string& lineEnd = "\r\n") {
  std::string text;
  for (std::size_t at = 0; at < size; at += 16) {
    std::string data;
    for (std::size_t i = at; i < size && i < at + 16; ++i) data += static_cast<char>(i * 7 + 3);
    text += HexRecord(0, static_cast<int>(at), data) + lineEnd;
  }
  return text + HexRecord(1, 0, "") + lineEnd;
}
