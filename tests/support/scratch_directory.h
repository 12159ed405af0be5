#pragma once
// A directory of the test's own under the system's temporary directory, gone with the object even
// when the test left read-only files or unwritable folders in it. The utility writes fixed
// temporary names, so a test that runs it also gives it a private temporary directory of its own
// and a current directory inside the scratch; both are put back when the object goes.
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

#include "payload/temp_names.h"

class ScratchDirectory {
 public:
  explicit ScratchDirectory(const std::string& prefix = "pelmora-test") {
    // Made by name rather than mkdtemp(), which Windows lacks: create_directory() fails on a name
    // that is taken, so the folder is ours alone all the same.
    std::random_device random;
    for (int attempt = 0; attempt < 100 && Root.empty(); ++attempt) {
      const auto candidate = std::filesystem::temp_directory_path() / (prefix + "-" + std::to_string(random()));
      std::error_code ec;
      if (std::filesystem::create_directory(candidate, ec)) Root = candidate;
    }
    if (Root.empty()) throw std::runtime_error("cannot make a scratch directory");
  }

  ~ScratchDirectory() {
    if (ResetPrivate) ResetPrivate();
    std::error_code ec;
    if (OldCwd) std::filesystem::current_path(*OldCwd, ec);
    Remove(Root);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::filesystem::path& Path() const { return Root; }
  std::filesystem::path operator/(const std::filesystem::path& name) const { return Root / name; }
  std::string File(const std::string& name) const { return (Root / name).string(); }

  // Makes sub (owner only, as the utility wants it) and has the utility keep its files there.
  std::filesystem::path UsePrivateTempDirectory(const std::string& sub = "private") {
    const std::filesystem::path dir = Root / sub;
    std::filesystem::create_directories(dir);
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
    SetPrivateTempDirectory(dir.string());
    // Held as a function, so a test that never asks for the private directory needs no payload/.
    ResetPrivate = [] { SetPrivateTempDirectory(""); };
    return dir;
  }

  // Makes sub (the scratch itself when empty) the current directory.
  std::filesystem::path Enter(const std::string& sub = "") {
    const std::filesystem::path dir = sub.empty() ? Root : Root / sub;
    std::filesystem::create_directories(dir);
    if (!OldCwd) OldCwd = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    return dir;
  }

  // Removes a tree a test may have made read-only or unwritable: each folder is opened up before
  // the walk goes into it. Links are left as they are, or their targets would be changed.
  static void Remove(const std::filesystem::path& tree) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::permissions(tree, fs::perms::owner_all, fs::perm_options::add, ec);
    for (fs::recursive_directory_iterator it(tree, ec), end; !ec && it != end; it.increment(ec)) {
      if (!it->is_symlink(ec)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
      ec.clear();
    }
    fs::remove_all(tree, ec);
  }

 private:
  std::filesystem::path Root;
  std::optional<std::filesystem::path> OldCwd;
  std::function<void()> ResetPrivate;
};
