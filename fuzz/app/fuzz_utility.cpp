#include "fuzz/app/fuzz_utility.h"

#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "payload/payload_builder.h"
#include "payload/temp_names.h"

namespace {

std::string HexRecord(std::uint16_t address, std::uint8_t type, const std::vector<std::uint8_t>& data) {
  std::vector<std::uint8_t> body = {static_cast<std::uint8_t>(data.size()), static_cast<std::uint8_t>(address >> 8),
                                    static_cast<std::uint8_t>(address & 0xFF), type};
  body.insert(body.end(), data.begin(), data.end());
  unsigned sum = 0;
  for (auto b : body) sum += b;
  body.push_back(static_cast<std::uint8_t>(-sum & 0xFF));
  std::string line = ":";
  char hex[3];
  for (auto b : body) {
    std::snprintf(hex, sizeof hex, "%02X", b);
    line += hex;
  }
  return line + "\r\n";
}

// A small valid Intel HEX file: kept short, since every run uploads it byte by byte.
std::string SmallHex(std::size_t dataBytes, std::uint32_t seed) {
  std::string text = HexRecord(0, 0x04, {0x00, 0x00});
  for (std::size_t offset = 0; offset < dataBytes; offset += 16) {
    std::vector<std::uint8_t> data;
    for (std::size_t i = offset; i < dataBytes && i < offset + 16; ++i) {
      seed = seed * 1103515245u + 12345u;
      data.push_back(static_cast<std::uint8_t>(seed >> 16));
    }
    text += HexRecord(static_cast<std::uint16_t>(offset), 0x00, data);
  }
  return text + HexRecord(0, 0x01, {});
}

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

}  // namespace

bool FuzzUtilities::IsProgram(const std::filesystem::path& path) const {
  for (const Utility& utility : Variants) {
    if (path == utility.Path) return true;
  }
  return false;
}

FuzzUtilities MakeFuzzUtilities() {
  FuzzUtilities utilities;
  try {
    // A run writes and removes a dozen files: in memory they cost a fraction of a disk's.
    const std::filesystem::path tempBase =
        std::filesystem::is_directory("/dev/shm") ? std::filesystem::path("/dev/shm") : std::filesystem::temp_directory_path();
    std::string pattern = (tempBase / "pelmora-fuzz-run-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make the working directory");
    utilities.WorkDir = pattern;
    static const std::filesystem::path workDir = utilities.WorkDir;
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(workDir, ec);
    });
    utilities.PrivateDir = utilities.WorkDir / "private";
    std::filesystem::create_directory(utilities.PrivateDir);
    std::filesystem::permissions(utilities.PrivateDir, std::filesystem::perms::owner_all);
    SetPrivateTempDirectory(utilities.PrivateDir.string());

    const std::string bootHex = SmallHex(160, 1);
    const std::string mainHex = SmallHex(320, 2);
    PackOptions base;
    base.BaseBytes = std::vector<std::uint8_t>(512, 0x7F);
    base.Boot = PackedHex{Bytes(bootHex), "BOOT.HEX", 0x2B08A000};
    base.Main = PackedHex{Bytes(mainHex), "MAIN.HEX", 0x2B08A000};
    base.Trailer.Ati3Response = UtilityProduct;
    base.Trailer.BootModel = UtilityBootModel;
    base.Trailer.MainModel = UtilityMainModel;
    base.Trailer.BuiltFor = "Fuzz bench";
    base.Trailer.Countries[0] = true;

    std::array<PackOptions, 4> packs = {base, base, base, base};
    packs[1].Boot.reset();
    packs[2].Trailer.IgnoreModel = true;
    packs[2].Trailer.BootModel.clear();
    packs[3].Trailer.Countries = {};
    packs[3].Trailer.Countries[5] = true;
    for (std::size_t i = 0; i < packs.size(); ++i) {
      Utility& utility = utilities.Variants[i];
      utility.Path = (utilities.WorkDir / ("utility-" + std::to_string(i))).string();
      utility.BootHex = packs[i].Boot ? bootHex : std::string();
      utility.MainHex = mainHex;
      WritePackedUtility(utility.Path, packs[i]);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "flash_run_fuzzer: cannot set up: %s\n", e.what());
    std::abort();
  }
  return utilities;
}
