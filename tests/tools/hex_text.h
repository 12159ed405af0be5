#pragma once
// Intel HEX texts for the tests: data records of 16 bytes and the end-of-file record.
#include <cstdio>
#include <string>

inline std::string HexRecord(int type, int address, const std::string& data) {
  int sum = static_cast<int>(data.size()) + (address >> 8) + (address & 0xFF) + type;
  char head[16];
  std::snprintf(head, sizeof head, ":%02X%04X%02X", static_cast<unsigned>(data.size()), address & 0xFFFF, type);
  std::string r = head;
  for (unsigned char b : data) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", b);
    r += hex;
    sum += b;
  }
  char check[3];
  std::snprintf(check, sizeof check, "%02X", (0x100 - (sum & 0xFF)) & 0xFF);
  return r + check;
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
