#pragma once
// SHA-256, so a trace can name an upload it does not carry.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

class Sha256 {
 public:
  Sha256();
  void Add(std::string_view bytes);
  // The digest as 64 lower-case hex digits; the object is spent afterwards.
  std::string HexDigest();

 private:
  std::array<std::uint32_t, 8> State;
  std::array<std::uint8_t, 64> Pending{};
  std::size_t PendingLength = 0;
  std::uint64_t TotalLength = 0;
};

std::string Sha256Hex(std::string_view bytes);
