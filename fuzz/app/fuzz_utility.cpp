/*
 * Packs four variants of one pair of HEX texts into a fresh temporary directory and records each
 * file's path with the texts it was made from. Setup runs in order inside one try block, so a
 * standard exception at any step ends the process. The private directory is registered before the
 * packing starts, and an exit handler removes the whole tree.
 */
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
#include "tests/support/sample_hex.h"

namespace {

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

}  // namespace

bool FuzzUtilities::IsProgram(const std::filesystem::path& path) const {
  for (const Utility& utility : Variants) {
    // Paths are compared as written, not resolved on disk, so a relative or dotted spelling of the
    // same file does not match.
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
    // mkdtemp replaces the X's in place, so pattern holds the real name only once this succeeds.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make the working directory");
    utilities.WorkDir = pattern;
    // atexit takes a plain function pointer, so the handler can capture nothing and the path must
    // be static. Being initialised before the handler is registered, it is destroyed only after
    // the handler has run.
    static const std::filesystem::path workDir = utilities.WorkDir;
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(workDir, ec);
    });
    utilities.PrivateDir = utilities.WorkDir / "private";
    std::filesystem::create_directory(utilities.PrivateDir);
    std::filesystem::permissions(utilities.PrivateDir, std::filesystem::perms::owner_all);
    SetPrivateTempDirectory(utilities.PrivateDir.string());

    const std::string bootHex = MakeIntelHex(160, 1);
    const std::string mainHex = MakeIntelHex(320, 2);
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
    // Cleared first because base already allows index 0, and this variant must allow index 5
    // alone.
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
