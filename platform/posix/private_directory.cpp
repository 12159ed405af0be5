#include "platform/private_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/process_signals.h"

namespace {

DirectoryRefusal FromErrno(int code) { return {code, std::strerror(code)}; }

bool UsableRuntimeDirectory(const char* dir) {
  if (dir == nullptr || dir[0] != '/') return false;
  struct stat st {};
  return ::stat(dir, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
         ::access(dir, W_OK | X_OK) == 0;
}

}  // namespace

std::string DefaultPrivateDirectory(const std::string& program) {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); UsableRuntimeDirectory(runtime)) {
    return std::string(runtime) + "/" + program;
  }
  const char* tmp = std::getenv("TMPDIR");
  struct stat st {};
  const bool tmpUsable = tmp != nullptr && tmp[0] == '/' && ::stat(tmp, &st) == 0 && S_ISDIR(st.st_mode);
  return std::string(tmpUsable ? tmp : "/tmp") + "/" + program + "-" + std::to_string(::geteuid());
}

std::optional<DirectoryRefusal> MakePrivateDirectory(const std::string& directory) {
  if (::mkdir(directory.c_str(), 0700) == 0) {
    // The umask may have taken bits away; the checks below want exactly 0700.
    if (::chmod(directory.c_str(), 0700) != 0) return FromErrno(errno);
  } else if (errno != EEXIST) {
    return FromErrno(errno);
  }
  struct stat st {};
  // A directory made just now goes through the same checks as one found. lstat does not follow a
  // link, so the link test below can see it.
  if (::lstat(directory.c_str(), &st) != 0) return FromErrno(errno);
  if (S_ISLNK(st.st_mode)) return DirectoryRefusal{ELOOP, "it is a symbolic link"};
  if (!S_ISDIR(st.st_mode)) return DirectoryRefusal{ENOTDIR, "it is not a directory"};
  if (st.st_uid != ::geteuid()) return DirectoryRefusal{EPERM, "it belongs to another user"};
  // The mask includes the setuid, setgid and sticky bits, so 02700 is refused just like 0755.
  if ((st.st_mode & 07777) != 0700) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    return DirectoryRefusal{EPERM, std::string("its mode is ") + mode + ", not 0700"};
  }
  return std::nullopt;
}

MadeDirectory MakeUniqueDirectory(const std::string& prefix) {
  std::string pattern = prefix + "XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) return {"", FromErrno(errno)};
  return {pattern, std::nullopt};
}

std::vector<std::string> OwnDirectoriesIn(const std::string& directory) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    const std::string path = directory + "/" + name;
    // Through lstat a link to a directory is not itself a directory, so it is left out.
    if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()) names.push_back(name);
  }
  ::closedir(dir);
  return names;
}

void RemoveDirectoryAndFiles(const std::string& directory) {
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) {
    // Out of descriptors an empty directory still goes: rmdir needs none.
    ::rmdir(directory.c_str());
    return;
  }
  const int fd = ::dirfd(dir);
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    ::unlinkat(fd, name.c_str(), 0);
  }
  ::closedir(dir);
  ::rmdir(directory.c_str());
}

DirectoryLock::DirectoryLock(const std::string& directory, bool wait) {
  Fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (Fd < 0) {
    Refused = FromErrno(errno);
    return;
  }
  // A wait is tries a little apart rather than one blocking call, which the stop signals (held,
  // or caught by a handler that restarts it) could never end.
  while (::flock(Fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    if (err == EINTR) continue;
    const bool stopped = err == EWOULDBLOCK && wait && StopSignalArrived();
    if (err != EWOULDBLOCK || !wait || stopped) {
      ::close(Fd);
      Fd = -1;
      if (stopped) Refused = DirectoryRefusal{EINTR, "a stop was asked for while another copy held it"};
      if (err != EWOULDBLOCK) Refused = FromErrno(err);
      return;
    }
    const timespec pause{0, 20 * 1000 * 1000};
    ::nanosleep(&pause, nullptr);
  }
}

DirectoryLock::~DirectoryLock() {
  if (Fd >= 0) ::close(Fd);
}
