#include "platform/posix/uucp_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/posix/device_path.h"

namespace {

// A lock file younger than this that names no pid may be one another program is still writing.
constexpr std::time_t FreshLockSeconds = 2;

std::string HdbText(pid_t pid) {
  char text[16];
  std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(pid));
  return text;
}

bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Writes our pid to a temporary file and links it to the lock's name, so no other program ever
// reads a half-written lock. Returns 0 when ours, else the errno of the failure (EEXIST: taken).
int CreateLock(const std::string& dir, const std::string& file) {
  static unsigned counter = 0;
  const std::string temp = dir + "/LTMP." + std::to_string(::getpid()) + "." + std::to_string(++counter);
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return errno;
  ::fchmod(fd, 0644);  // readable by every program, whatever our umask
  const bool written = WriteAll(fd, HdbText(::getpid()));
  const int closeResult = ::close(fd);
  if (!written || closeResult != 0) {
    const int err = errno != 0 ? errno : EIO;
    ::unlink(temp.c_str());
    return err;
  }
  int result = 0;
  if (::link(temp.c_str(), file.c_str()) != 0) result = errno;
  ::unlink(temp.c_str());
  return result;
}

// What is at the lock's name when it is not a regular file ("a FIFO"); empty otherwise.
std::string NotALockFile(const std::string& file) {
  struct stat st {};
  if (::lstat(file.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return {};
  if (S_ISLNK(st.st_mode)) return "a symbolic link";
  if (S_ISDIR(st.st_mode)) return "a directory";
  if (S_ISFIFO(st.st_mode)) return "a FIFO";
  if (S_ISSOCK(st.st_mode)) return "a socket";
  return "a device";
}

}  // namespace

std::string UucpLockDirectory() {
  if (const char* dir = std::getenv("PELMORA_LOCK_DIR"); dir != nullptr && *dir != '\0') return dir;
  struct stat st {};
  if (::stat("/var/lock", &st) == 0 && S_ISDIR(st.st_mode) && ::access("/var/lock", W_OK) == 0) return "/var/lock";
  return {};
}

std::string ProcessName(pid_t pid) {
  std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/comm").c_str(), "r");
  if (f == nullptr) return {};
  char buffer[64] = {};
  const bool ok = std::fgets(buffer, sizeof buffer, f) != nullptr;
  std::fclose(f);
  if (!ok) return {};
  std::string name(buffer);
  while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
  return name;
}

pid_t ReadLockPid(const std::string& file) {
  // The directory is everybody's: a FIFO there would hold a plain open for ever.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  char buffer[32];
  const ssize_t n = ::read(fd, buffer, sizeof buffer);
  ::close(fd);
  if (n < 0) return -1;
  // Old UUCP programs wrote the pid as a binary int.
  if (n == static_cast<ssize_t>(sizeof(int))) {
    bool text = true;
    for (ssize_t i = 0; i < n; ++i) text = text && (buffer[i] == ' ' || buffer[i] == '\n' || (buffer[i] >= '0' && buffer[i] <= '9'));
    if (!text) {
      int pid = 0;
      std::copy(buffer, buffer + sizeof pid, reinterpret_cast<char*>(&pid));
      return pid > 0 ? pid : 0;
    }
  }
  long pid = 0;
  ssize_t i = 0;
  while (i < n && buffer[i] == ' ') ++i;
  const ssize_t digits = i;
  while (i < n && buffer[i] >= '0' && buffer[i] <= '9' && pid < 1000000000) pid = pid * 10 + (buffer[i++] - '0');
  if (i == digits) return 0;
  return static_cast<pid_t>(pid);
}

UucpLock::Attempt UucpLock::Acquire(const std::string& dir, const std::string& resolvedPath) {
  Attempt attempt;
  if (dir.empty()) return attempt;
  const std::string file = dir + "/" + UucpLockName(resolvedPath);
  // Twice: once more after a stale lock was removed.
  for (int round = 0; round < 2; ++round) {
    const int err = CreateLock(dir, file);
    if (err == 0) {
      // Another program may have judged the same stale lock at the same moment: trust only what
      // the file says now.
      if (ReadLockPid(file) == ::getpid()) {
        attempt.Lock.reset(new UucpLock(file));
        return attempt;
      }
      continue;
    }
    if (err != EEXIST) return attempt;
    if (const std::string kind = NotALockFile(file); !kind.empty()) {
      attempt.Refusal = "its lock file " + file + " is " + kind + ", not a lock file";
      return attempt;
    }
    const pid_t holder = ReadLockPid(file);
    if (holder > 0 && (::kill(holder, 0) == 0 || errno != ESRCH)) {
      attempt.HolderPid = holder;
      return attempt;
    }
    if (holder == 0) {
      struct stat st {};
      if (::stat(file.c_str(), &st) == 0 && std::time(nullptr) - st.st_mtime < FreshLockSeconds) {
        attempt.HolderPid = -1;
        return attempt;
      }
    }
    if (holder < 0) {
      attempt.HolderPid = -1;
      return attempt;
    }
    ::unlink(file.c_str());
  }
  attempt.HolderPid = -1;
  return attempt;
}

UucpLock::~UucpLock() {
  // Only our own lock is removed; one a stale-lock check of another program replaced stays.
  if (ReadLockPid(LockFile) == ::getpid()) ::unlink(LockFile.c_str());
}
