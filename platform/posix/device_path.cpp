/*
 * Turns device paths into forms that can be compared or used as lock names. Paths are made
 * absolute before the system resolves or examines them.
 */
#include "platform/posix/device_path.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <vector>

std::string AbsoluteDevicePath(const std::string& path) {
  if (path.empty() || path.front() == '/') return path;
  std::vector<char> buffer(PATH_MAX);
  // When the current directory cannot be read, the path comes back still relative.
  if (::getcwd(buffer.data(), buffer.size()) == nullptr) return path;
  std::string dir(buffer.data());
  // The root directory already ends in a slash.
  if (dir.back() != '/') dir += '/';
  return dir + path;
}

std::string ResolvedDevicePath(const std::string& path) {
  char* real = ::realpath(AbsoluteDevicePath(path).c_str(), nullptr);
  if (real == nullptr) return {};
  std::string text(real);
  std::free(real);
  return text;
}

bool SameDevice(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  if (::stat(AbsoluteDevicePath(a).c_str(), &sa) != 0 || ::stat(AbsoluteDevicePath(b).c_str(), &sb) != 0) return false;
  // Two character device nodes with different inodes are the same device when their device numbers
  // match; other files compare by file system and inode.
  if (S_ISCHR(sa.st_mode) && S_ISCHR(sb.st_mode)) return sa.st_rdev == sb.st_rdev;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::string UucpLockName(const std::string& resolvedPath) {
  std::string name = resolvedPath;
  if (name.rfind("/dev/", 0) == 0) {
    name.erase(0, 5);
  } else if (!name.empty() && name.front() == '/') {
    // Dropping the leading slash turns /tmp/a/b into LCK..tmp_a_b.
    name.erase(0, 1);
  }
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  return "LCK.." + name;
}

bool IsPtySlave(std::uint64_t rdev) {
  // Unix98 pty slaves have majors 136..143.
  const unsigned major = ::major(static_cast<dev_t>(rdev));
  return major >= 136 && major <= 143;
}
