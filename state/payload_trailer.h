#pragma once
// The build settings carried in the last 193 bytes of the program file.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

constexpr std::size_t TrailerLength = 193;
constexpr int CountryCount = 50;

struct PayloadTrailer {
  std::int32_t BootLength = 0;
  std::int32_t MainLength = 0;
  std::string BootModel;     // at most 8 characters
  std::string MainModel;     // at most 8 characters
  bool IgnoreModel = false;
  std::string BuiltFor;      // at most 50 characters
  std::string Ati3Response;  // at most 49 characters
  std::uint8_t Language = 0;
  std::array<bool, CountryCount> Countries{};
};
