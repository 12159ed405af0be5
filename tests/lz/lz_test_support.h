#pragma once
// Shared by the LZ tests: a private scratch folder, whole-file reads and writes, and test data.
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "tests/support/sample_hex.h"

using Bytes = std::vector<std::uint8_t>;

class ScratchDir {
 public:
  ScratchDir() {
    // Made by name rather than mkdtemp(), which Windows lacks: create_directory() fails on a name
    // that is taken, so the folder is ours alone all the same.
    std::random_device random;
    for (int attempt = 0; attempt < 100 && Root.empty(); ++attempt) {
      const auto candidate = std::filesystem::temp_directory_path() / ("pelmora-lz-test-" + std::to_string(random()));
      std::error_code ec;
      if (std::filesystem::create_directory(candidate, ec)) Root = candidate.string();
    }
    if (Root.empty()) std::abort();
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(Root, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  std::string Path(const std::string& name) const { return (std::filesystem::path(Root) / name).string(); }
  std::string Root;
};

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
