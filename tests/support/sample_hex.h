#pragma once
// Intel HEX for tests and benchmarks: one record encoder, and small valid files of pseudo-random
// data in 16-byte records, CR LF line ends, an extended linear address record at the start and an
// end-of-file record at the end.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// One record, without its line end.
inline std::string IntelHexRecord(std::uint16_t address, std::uint8_t type, const std::vector<std::uint8_t>& data) {
  std::vector<std::uint8_t> body = {static_cast<std::uint8_t>(data.size()), static_cast<std::uint8_t>(address >> 8),
                                    static_cast<std::uint8_t>(address & 0xFF), type};
  body.insert(body.end(), data.begin(), data.end());
  unsigned sum = 0;
  for (auto b : body) sum += b;
  body.push_back(static_cast<std::uint8_t>(-sum & 0xFF));
  std::string line = ":";
  char hex[3];
  for (auto b : body) {
    std::snprintf(hex, sizeof hex, "%02X", b);
    line += hex;
  }
  return line;
}

inline std::string MakeIntelHex(std::size_t dataBytes, std::uint32_t seed) {
  std::string text = IntelHexRecord(0, 0x04, {0x00, 0x00}) + "\r\n";
  std::uint32_t state = seed;
  for (std::size_t offset = 0; offset < dataBytes; offset += 16) {
    std::vector<std::uint8_t> data;
    for (std::size_t i = offset; i < dataBytes && i < offset + 16; ++i) {
      state = state * 1103515245u + 12345u;
      data.push_back(static_cast<std::uint8_t>(state >> 16));
    }
    text += IntelHexRecord(static_cast<std::uint16_t>(offset & 0xFFFF), 0x00, data) + "\r\n";
  }
  return text + IntelHexRecord(0, 0x01, {}) + "\r\n";
}
