#pragma once
// Names that no other copy is likely to try at the same moment: the prefix and six letters, from
// a generator seeded by the clock and the process. The caller creates without replacing and tries
// the next name when one is taken.
#include <windows.h>

#include <cstdint>
#include <string>

class UniqueNames {
 public:
  UniqueNames() {
    LARGE_INTEGER seed{};
    QueryPerformanceCounter(&seed);
    State = static_cast<std::uint64_t>(seed.QuadPart) ^ (static_cast<std::uint64_t>(GetCurrentProcessId()) << 32);
  }

  std::string Next(const std::string& prefix) {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string name = prefix;
    for (int i = 0; i < 6; ++i) {
      State = State * 6364136223846793005ULL + 1442695040888963407ULL;
      name += letters[(State >> 33) % (sizeof letters - 1)];
    }
    return name;
  }

 private:
  std::uint64_t State = 0;
};
