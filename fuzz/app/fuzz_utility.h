#pragma once
// The packed utilities the whole-run target flashes from, made once per process in a private
// working directory that each run works in (the program keeps some temporary files in the current
// directory and the rest in the private one set here).
#include <array>
#include <filesystem>
#include <string>

inline constexpr const char* UtilityProduct = "STRATA56";
inline constexpr const char* UtilityBootModel = "P56B";
inline constexpr const char* UtilityMainModel = "P56M";
inline constexpr int UtilityCountryCode = 22;

struct Utility {
  std::string Path;
  std::string BootHex;  // empty when the utility has no boot member
  std::string MainHex;
};

struct FuzzUtilities {
  std::filesystem::path WorkDir;
  std::filesystem::path PrivateDir;
  // Two stages; main code only; two stages with the model ignored; another country's.
  std::array<Utility, 4> Variants;

  bool IsProgram(const std::filesystem::path& path) const;
};

// Aborts when the directories or the utilities cannot be made.
FuzzUtilities MakeFuzzUtilities();
