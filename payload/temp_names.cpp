#include "payload/temp_names.h"

#include <sys/stat.h>
#include <unistd.h>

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

bool OnDriveC(const std::string& name) {
  return name.size() > 3 && (name[0] == 'c' || name[0] == 'C') && name[1] == ':' && name[2] == '\\';
}

}  // namespace

std::string PrivateTempDirectory() {
  const std::string directory = ChooseDirectory();
  EnsurePrivate(directory);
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
