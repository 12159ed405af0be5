#pragma once
// A private workspace per test (its own current directory and private temporary directory) and
// a few file functions, so tests that write the fixed temporary names never meet each other.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "payload/temp_names.h"
#include "tests/support/scratch_directory.h"

using Bytes = std::vector<std::uint8_t>;

inline Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline Bytes ToBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Bytes that differ from their neighbours, so a copy from the wrong offset shows.
inline Bytes Pattern(std::size_t n, std::uint32_t seed) {
  Bytes out(n);
  std::uint32_t x = seed * 2654435761u + 1;
  for (auto& b : out) {
    x = x * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>(x >> 16);
  }
  return out;
}

class Workspace : public testing::Test {
 protected:
  void SetUp() override {
    Scratch.emplace();
    Root = Scratch->Path().string();
    Private = Scratch->UsePrivateTempDirectory().string();
    Cwd = Scratch->Enter("cwd").string();
  }

  void TearDown() override { Scratch.reset(); }

  // Names of the files in a directory, sorted.
  static std::vector<std::string> Listing(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::optional<ScratchDirectory> Scratch;
  std::string Root, Cwd, Private;
};

// A well-formed Intel HEX text of data records (16 bytes each) and the end record.
inline std::string SampleHex(int records, std::uint32_t seed) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  const Bytes data = Pattern(static_cast<std::size_t>(records) * 16, seed);
  const auto put = [&](std::uint8_t b, std::uint8_t& sum) {
    text += digits[b >> 4];
    text += digits[b & 15];
    sum = static_cast<std::uint8_t>(sum + b);
  };
  for (int r = 0; r < records; ++r) {
    std::uint8_t sum = 0;
    const unsigned address = static_cast<unsigned>(r) * 16;
    text += ':';
    put(16, sum);
    put(static_cast<std::uint8_t>(address >> 8), sum);
    put(static_cast<std::uint8_t>(address), sum);
    put(0, sum);
    for (int i = 0; i < 16; ++i) put(data[static_cast<std::size_t>(r * 16 + i)], sum);
    std::uint8_t ignored = 0;
    put(static_cast<std::uint8_t>(-sum), ignored);
    text += "\r\n";
  }
  return text + ":00000001FF\r\n";
}
