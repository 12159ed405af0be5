#pragma once
// A short RIFF WAVE file for the sound players' tests: 8-bit mono PCM at 11000 samples a second,
// a tenth of a second of a square wave.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

inline std::string WriteWave(const std::filesystem::path& path) {
  const std::uint32_t samples = 1100;
  std::string data;
  auto put32 = [&data](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) data += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  auto put16 = [&data](std::uint16_t v) {
    data += static_cast<char>(v & 0xFF);
    data += static_cast<char>(v >> 8);
  };
  data += "RIFF";
  put32(36 + samples);
  data += "WAVEfmt ";
  put32(16);
  put16(1);      // PCM
  put16(1);      // mono
  put32(11000);  // samples a second
  put32(11000);  // bytes a second
  put16(1);      // bytes a sample
  put16(8);      // bits a sample
  data += "data";
  put32(samples);
  for (std::uint32_t i = 0; i < samples; ++i) data += static_cast<char>((i / 10) % 2 ? 0xC0 : 0x40);
  std::ofstream(path, std::ios::binary) << data;
  return path.string();
}
