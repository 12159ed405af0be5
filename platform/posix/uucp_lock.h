#pragma once
// The UUCP lock file other serial programs honour: LCK..<device> in the machine's lock directory,
// holding the owner's pid in the HDB format ("%10d\n"). A lock of a live process is respected, one
// whose process is gone is replaced.
#include <sys/types.h>

#include <memory>
#include <string>

// $PELMORA_LOCK_DIR when set, else /var/lock when it exists and is writable, else empty (no lock
// files are used then).
std::string UucpLockDirectory();
// The name a process runs under (/proc/<pid>/comm), empty when it cannot be read.
std::string ProcessName(pid_t pid);

class UucpLock {
 public:
  struct Attempt {
    std::unique_ptr<UucpLock> Lock;  // set when the lock is ours
    pid_t HolderPid = 0;             // set when a live process holds it; -1 when it cannot be told
    // Set, with the reason, when what is at the lock's name is no lock file (a FIFO, a directory,
    // a link someone placed in the world-writable directory): the port is refused.
    std::string Refusal;
  };

  // Takes the lock of resolvedPath in dir. Neither Lock nor HolderPid set means the lock file could
  // not be written (the directory refused it): the port is used without one.
  static Attempt Acquire(const std::string& dir, const std::string& resolvedPath);
  ~UucpLock();
  UucpLock(const UucpLock&) = delete;
  UucpLock& operator=(const UucpLock&) = delete;

  const std::string& File() const { return LockFile; }

 private:
  explicit UucpLock(std::string file) : LockFile(std::move(file)) {}
  std::string LockFile;
};

// The pid a lock file names; 0 when it names none (empty, garbage), -1 when it cannot be read or
// is not a regular file. Never waits and never follows a link.
pid_t ReadLockPid(const std::string& file);
