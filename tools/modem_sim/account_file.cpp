/*
 * Writes the account's JSON to a temporary file in the target's own folder and renames it over the
 * target only once the closed stream reports no error. A failed write or rename tries to remove
 * the temporary file before it throws.
 */
#include "tools/modem_sim/account_file.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

void WriteAccountFile(const std::string& path, const ModemAccount& account) {
  const std::filesystem::path target(path);
  // In the same folder, or the rename would be a copy that a reader can catch half done.
  const std::filesystem::path folder = target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
  // For "run/acc.json" this is "run/.acc.json.tmp"; the name is fixed, so a target must have one
  // writer at a time.
  const std::filesystem::path temp = folder / ("." + target.filename().string() + ".tmp");
  std::error_code probe;
  if (!std::filesystem::is_directory(folder, probe)) {
    throw std::runtime_error("cannot write " + path + ": " + folder.string() + " is not a folder");
  }
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << ModemAccountJson(account);
    // Closed before the test, because buffered bytes may fail only when they are flushed.
    out.close();
    if (!out) {
      std::error_code ignored;
      std::filesystem::remove(temp, ignored);
      throw std::runtime_error("cannot write " + path + " (through " + temp.string() + " beside it)");
    }
  }
  std::error_code ec;
  std::filesystem::rename(temp, target, ec);
  if (ec) {
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
    throw std::runtime_error("cannot replace " + path + ": " + ec.message());
  }
}
