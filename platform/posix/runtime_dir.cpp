#include "platform/runtime_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

bool IsDirectory(const char* path) {
  struct stat info {};
  return path != nullptr && *path != '\0' && stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

// A directory nobody else can write to or replace: ours, not a symlink, no access for others.
bool IsPrivateDirectory(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return false;
  if (!S_ISDIR(info.st_mode) || info.st_uid != getuid()) return false;
  if ((info.st_mode & 077) != 0 && chmod(path.c_str(), 0700) != 0) return false;
  return true;
}

}  // namespace

void EnsurePrivateRuntimeDir() {
  if (IsDirectory(std::getenv("XDG_RUNTIME_DIR"))) return;
  const char* tmp = std::getenv("TMPDIR");
  const std::string base = IsDirectory(tmp) ? tmp : "/tmp";
  std::string path = base + "/pelmora-flash-runtime-" + std::to_string(getuid());
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) path.clear();
  if (path.empty() || !IsPrivateDirectory(path)) {
    // The fixed name is taken by someone else: a fresh one nobody can have prepared.
    std::string pattern = base + "/pelmora-flash-runtime-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) return;  // Qt falls back on its own directory
    path = name.data();
  }
  setenv("XDG_RUNTIME_DIR", path.c_str(), 1);
}
