#pragma once
// Reads a fuzzer's input front to back; once it runs dry every read gives the fallback, so a short
// input still plays a whole dialogue.
#include <cstddef>
#include <cstdint>
#include <string>

class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size) : Data(data), Size(size) {}

  bool Empty() const { return Pos >= Size; }
  std::uint8_t Byte(std::uint8_t fallback = 0) { return Empty() ? fallback : Data[Pos++]; }
  // Up to count bytes, fewer where the input ends.
  std::string Bytes(std::size_t count) {
    std::string bytes;
    while (count-- > 0 && !Empty()) bytes += static_cast<char>(Data[Pos++]);
    return bytes;
  }

 private:
  const std::uint8_t* Data;
  std::size_t Size;
  std::size_t Pos = 0;
};
