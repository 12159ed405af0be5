#include "payload/temp_names.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <dirent.h>
#include <unistd.h>

#include <map>
#include <utility>
#include <vector>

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

// Every running utility keeps its files in a directory of its own inside the private directory,
// so copies of one user flash side by side. An instance holds a lock on its directory for as long
// as it runs; a directory nobody holds belongs to a copy that died and is removed by the next start.
constexpr const char* InstancePrefix = "run.";

// Held only while an instance directory is made and locked, or while leftovers are swept, so a
// sweep never sees a new instance between its mkdtemp and its lock.
class DirectoryLock {
 public:
  DirectoryLock(const std::string& directory, int operation) {
    Fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (Fd < 0) Refuse(directory, std::strerror(errno), errno);
    if (::flock(Fd, operation) != 0) {
      const int err = errno;
      ::close(Fd);
      Fd = -1;
      if (err != EWOULDBLOCK) Refuse(directory, std::strerror(err), err);
    }
  }
  ~DirectoryLock() {
    if (Fd >= 0) ::close(Fd);
  }
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;
  bool Held() const { return Fd >= 0; }
  // Keeps the lock for the life of the process.
  int Release() { return std::exchange(Fd, -1); }

 private:
  int Fd = -1;
};

// Removes the plain files of a directory (read-only ones too: the directory is ours) and the
// directory itself. Nothing is followed: a link is removed as a link.
void RemoveDirectoryFiles(const std::string& directory) {
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) return;
  const int fd = ::dirfd(dir);
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    ::unlinkat(fd, name.c_str(), 0);
  }
  ::closedir(dir);
  ::rmdir(directory.c_str());
}

bool IsInstanceDirectory(const std::string& base, const std::string& name) {
  if (name.rfind(InstancePrefix, 0) != 0) return false;
  struct stat st {};
  const std::string path = base + "/" + name;
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

// Instance directories whose owner no longer holds their lock: a copy that was killed or lost its
// power mid-run.
void SweepDeadInstances(const std::string& base) {
  std::vector<std::string> dead;
  if (DIR* dir = ::opendir(base.c_str()); dir != nullptr) {
    while (const dirent* entry = ::readdir(dir)) {
      if (IsInstanceDirectory(base, entry->d_name)) dead.emplace_back(entry->d_name);
    }
    ::closedir(dir);
  }
  for (const std::string& name : dead) {
    const std::string path = base + "/" + name;
    DirectoryLock owner(path, LOCK_EX | LOCK_NB);
    if (owner.Held()) RemoveDirectoryFiles(path);
  }
}

struct Instance {
  std::string Directory;
  int LockFd = -1;
};

// This process's instance directories, one per private directory it used; removed at exit.
class Instances {
 public:
  ~Instances() {
    for (auto& [base, instance] : ByBase) {
      RemoveDirectoryFiles(instance.Directory);
      ::close(instance.LockFd);
    }
  }

  const std::string& Of(const std::string& base) {
    if (auto found = ByBase.find(base); found != ByBase.end()) return found->second.Directory;
    DirectoryLock sweep(base, LOCK_EX);
    SweepDeadInstances(base);
    std::string pattern = base + "/" + InstancePrefix + "XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) Refuse(base, std::strerror(errno), errno);
    DirectoryLock own(pattern, LOCK_EX | LOCK_NB);
    if (!own.Held()) Refuse(pattern, "it is locked by another process", EBUSY);
    Instance instance{pattern, own.Release()};
    return ByBase.emplace(base, std::move(instance)).first->second.Directory;
  }

 private:
  std::map<std::string, Instance> ByBase;
};

Instances& TheInstances() {
  static Instances instances;
  return instances;
}

bool OnDriveC(const std::string& name) {
  return name.size() > 3 && (name[0] == 'c' || name[0] == 'C') && name[1] == ':' && name[2] == '\\';
}

}  // namespace

std::string PrivateTempDirectory() {
  const std::string directory = Override().empty() ? ChooseDirectory() : Override();
  EnsurePrivate(directory);
  return directory;
}

namespace {

// What chose the directory last time, and the run directory it gave: the private directory is
// checked once, when the run directory is made, not again for every name. Once it is ours and
// 0700 nobody else can swap it, and the files themselves are made without following links.
struct CheckedRunDirectory {
  std::string Override;
  std::string TempDirEnv;
  std::string RuntimeEnv;
  std::string Directory;
};

CheckedRunDirectory& Checked() {
  static CheckedRunDirectory checked;
  return checked;
}

std::string EnvOrEmpty(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

}  // namespace

std::string RunTempDirectory() {
  CheckedRunDirectory& checked = Checked();
  std::string tempDirEnv = EnvOrEmpty("PELMORA_TEMP_DIR");
  std::string runtimeEnv = EnvOrEmpty("XDG_RUNTIME_DIR");
  if (!checked.Directory.empty() && checked.Override == Override() && checked.TempDirEnv == tempDirEnv &&
      checked.RuntimeEnv == runtimeEnv) {
    return checked.Directory;
  }
  // A directory set for this process is its run directory as it stands: tests run one flash per
  // directory and look into it.
  std::string directory = Override().empty() ? TheInstances().Of(PrivateTempDirectory()) : PrivateTempDirectory();
  checked = {Override(), std::move(tempDirEnv), std::move(runtimeEnv), directory};
  return directory;
}

void SetPrivateTempDirectory(const std::string& directory) {
  Override() = directory;
  Checked() = {};
}

std::string MapTempName(const std::string& systemName) {
  const std::string leaf = OnDriveC(systemName) ? systemName.substr(3) : systemName;
  if (leaf.empty() || leaf == "." || leaf == ".." || leaf.find_first_of("/\\:") != std::string::npos) {
    throw EInOutError(EINVAL, "Not a temporary file name: " + systemName);
  }
  return RunTempDirectory() + "/" + leaf;
}
