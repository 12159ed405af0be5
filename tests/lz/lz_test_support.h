#pragma once
// Shared by the LZ tests: whole-file reads and writes and test data (the scratch folder is the
// common one).
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "tests/support/sample_hex.h"
#include "tests/support/scratch_directory.h"

using Bytes = std::vector<std::uint8_t>;

inline void WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::time_t MTimeOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return -1;
  return st.st_mtime;
}

inline Bytes RandomBytes(std::size_t size, std::uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes out(size);
  for (auto& b : out) b = static_cast<std::uint8_t>(rng());
  return out;
}

// Intel HEX text of pseudo-random firmware: 16 data bytes a record, stretches of erased flash
// (0xFF) and repeated code, CR LF line ends, cut or padded to exactly size bytes.
inline Bytes IntelHexLikeBytes(std::size_t size, std::uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes out;
  out.reserve(size + 64);
  Bytes recent;
  unsigned address = 0;
  while (out.size() < size) {
    Bytes data(16);
    const unsigned kind = rng() % 8;
    for (std::size_t i = 0; i < data.size(); ++i) {
      if (kind == 0) data[i] = 0xFF;
      else if (kind < 3 && recent.size() >= 64) data[i] = recent[(rng() % (recent.size() - 16)) + i];
      else data[i] = static_cast<std::uint8_t>(rng() % 48);
    }
    recent.insert(recent.end(), data.begin(), data.end());
    if (recent.size() > 2048) recent.erase(recent.begin(), recent.begin() + 1024);
    const std::string line = IntelHexRecord(static_cast<std::uint16_t>(address), 0x00, data) + "\r\n";
    out.insert(out.end(), line.begin(), line.end());
    address = (address + 16) & 0xFFFF;
  }
  out.resize(size);
  return out;
}
