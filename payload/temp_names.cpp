#include "payload/temp_names.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/exceptions.h"

namespace {

std::string& Override() {
  static std::string directory;
  return directory;
}

[[noreturn]] void Refuse(const std::string& directory, const std::string& why, int code) {
  throw EInOutError(code, "Cannot use the private temporary directory " + directory + ": " + why);
}

bool UsableRuntimeDirectory(const char* dir) {
  if (dir == nullptr || dir[0] != '/') return false;
  struct stat st {};
  return ::stat(dir, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
         ::access(dir, W_OK | X_OK) == 0;
}

std::string ChooseDirectory() {
  if (!Override().empty()) return Override();
  if (const char* env = std::getenv("PELMORA_TEMP_DIR"); env != nullptr && env[0] != '\0') return env;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); UsableRuntimeDirectory(runtime)) {
    return std::string(runtime) + "/pelmora-flash";
  }
  return "/tmp/pelmora-flash-" + std::to_string(::geteuid());
}

void EnsurePrivate(const std::string& directory) {
  if (::mkdir(directory.c_str(), 0700) == 0) {
    // The umask may have taken bits away; the checks below want exactly 0700.
    if (::chmod(directory.c_str(), 0700) != 0) Refuse(directory, std::strerror(errno), errno);
  } else if (errno != EEXIST) {
    Refuse(directory, std::strerror(errno), errno);
  }
  struct stat st {};
  if (::lstat(directory.c_str(), &st) != 0) Refuse(directory, std::strerror(errno), errno);
  if (S_ISLNK(st.st_mode)) Refuse(directory, "it is a symbolic link", ELOOP);
  if (!S_ISDIR(st.st_mode)) Refuse(directory, "it is not a directory", ENOTDIR);
  if (st.st_uid != ::geteuid()) Refuse(directory, "it belongs to another user", EPERM);
  if ((st.st_mode & 07777) != 0700) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    Refuse(directory, std::string("its mode is ") + mode + ", not 0700", EPERM);
  }
}

// Two utilities of one user share the fixed names: one would delete or overwrite the other's
// firmware files in the middle of a flash. The first to use the directory holds a lock on it for
// as long as it runs; a second one is refused with a clear reason instead.
void HoldDirectoryLock(const std::string& directory) {
  static std::map<std::string, int> held;
  if (held.count(directory) != 0) return;
  // The lock sits on the directory itself, so the directory holds nothing but the fixed names.
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) Refuse(directory, std::strerror(errno), errno);
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK) {
      Refuse(directory, "another pelmora-flash of yours is using it; let that one finish first", EBUSY);
    }
    Refuse(directory, std::strerror(err), err);
  }
  held.emplace(directory, fd);
}

bool OnDriveC(const std::string& name) {
  return name.size() > 3 && (name[0] == 'c' || name[0] == 'C') && name[1] == ':' && name[2] == '\\';
}

}  // namespace

std::string PrivateTempDirectory() {
  const std::string directory = ChooseDirectory();
  EnsurePrivate(directory);
  HoldDirectoryLock(directory);
  return directory;
}

void SetPrivateTempDirectory(const std::string& directory) { Override() = directory; }

std::string MapTempName(const std::string& systemName) {
  if (!OnDriveC(systemName)) return systemName;
  const std::string leaf = systemName.substr(3);
  if (leaf.find_first_of("/\\") != std::string::npos) {
    throw EInOutError(EINVAL, "Not a temporary file name: " + systemName);
  }
  return PrivateTempDirectory() + "/" + leaf;
}
