#include "platform/runtime_dir.h"

#include <dirent.h>
#include <fcntl.h>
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

// The runtime directory the system named, when it is one we may use: ours, and writable.
bool IsOurRuntimeDirectory(const char* path) {
  struct stat info {};
  return path != nullptr && path[0] == '/' && stat(path, &info) == 0 && S_ISDIR(info.st_mode) &&
         info.st_uid == geteuid() && access(path, W_OK | X_OK) == 0;
}

// A directory nobody else can write to or replace: ours, not a symlink, no access for others.
bool IsPrivateDirectory(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return false;
  if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid()) return false;
  if ((info.st_mode & 077) != 0 && chmod(path.c_str(), 0700) != 0) return false;
  return true;
}

// Removes what is inside the directory open as fd, then closes it; nothing is followed.
void EmptyDirectory(int fd) {
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    close(fd);
    return;
  }
  std::vector<std::string> names;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  for (const std::string& name : names) {
    if (unlinkat(fd, name.c_str(), 0) == 0) continue;
    const int sub = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub < 0) continue;
    EmptyDirectory(sub);
    unlinkat(fd, name.c_str(), AT_REMOVEDIR);
  }
  closedir(dir);
}

// The directory made for this process alone when the fixed name was not ours to use: it goes,
// with what was put in it, when the program ends.
struct MadeRuntimeDirectory {
  std::string Path;
  ~MadeRuntimeDirectory() {
    if (Path.empty()) return;
    const int fd = open(Path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) EmptyDirectory(fd);
    rmdir(Path.c_str());
  }
};

MadeRuntimeDirectory& Made() {
  static MadeRuntimeDirectory made;
  return made;
}

}  // namespace

void EnsurePrivateRuntimeDir() {
  if (IsOurRuntimeDirectory(std::getenv("XDG_RUNTIME_DIR"))) return;
  const char* tmp = std::getenv("TMPDIR");
  const std::string base = tmp != nullptr && tmp[0] == '/' && IsDirectory(tmp) ? tmp : "/tmp";
  std::string path = base + "/pelmora-flash-runtime-" + std::to_string(geteuid());
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) path.clear();
  if (path.empty() || !IsPrivateDirectory(path)) {
    // The fixed name is taken by someone else: a fresh one nobody can have prepared, ours for this
    // run alone.
    MadeRuntimeDirectory& made = Made();
    if (made.Path.empty()) {
      std::string pattern = base + "/pelmora-flash-runtime-XXXXXX";
      std::vector<char> name(pattern.begin(), pattern.end());
      name.push_back('\0');
      if (mkdtemp(name.data()) == nullptr) return;  // Qt falls back on its own directory
      made.Path = name.data();
    }
    path = made.Path;
  }
  setenv("XDG_RUNTIME_DIR", path.c_str(), 1);
}
