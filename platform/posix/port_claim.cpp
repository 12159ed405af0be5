#include "platform/posix/port_claim.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>

#include "platform/posix/uucp_lock.h"
#include "platform/serial/serial_open_error.h"

namespace {

// The majors of the kernel's pseudo-terminal slaves (/dev/pts/N).
constexpr unsigned PtySlaveMajorFirst = 136;
constexpr unsigned PtySlaveMajorLast = 143;

}  // namespace

std::string PortClaimKey(const std::string& resolvedPath) {
  struct stat st {};
  if (resolvedPath.empty() || ::stat(resolvedPath.c_str(), &st) != 0) return {};
  if (S_ISCHR(st.st_mode)) {
    std::string key = "pelmora-flash/port/" + std::to_string(major(st.st_rdev)) + ":" + std::to_string(minor(st.st_rdev));
    // A pseudo-terminal's number is handed out again as soon as it is free: one made anew under
    // the same number is another line, told apart by when its node was made.
    if (major(st.st_rdev) >= PtySlaveMajorFirst && major(st.st_rdev) <= PtySlaveMajorLast) {
      key += "/" + std::to_string(st.st_ctim.tv_sec) + "." + std::to_string(st.st_ctim.tv_nsec);
    }
    return key;
  }
  return "pelmora-flash/port/file/" + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

std::shared_ptr<PortClaim> PortClaim::Take(int comNumber, const std::string& path, const std::string& resolvedPath) {
  std::shared_ptr<PortClaim> claim(new PortClaim);
  const std::string key = PortClaimKey(resolvedPath);
  if (!key.empty()) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The abstract namespace: a leading NUL, no file, gone when the last descriptor closes.
    const std::size_t length = std::min(key.size(), sizeof address.sun_path - 1);
    std::memcpy(address.sun_path + 1, key.data(), length);
    const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
    if (fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), size) == 0) {
      claim->Socket = fd;
    } else {
      const int err = errno;
      if (fd >= 0) ::close(fd);
      if (err == EADDRINUSE) throw SerialOpenError(comNumber, path, SerialOpenFailure::InUse, InUseByAnotherCopyReason());
      // Without sockets the lock file and the exclusive open still keep others out.
    }
  }
  // A port another program holds is not even opened (opening raises DTR).
  UucpLock::Attempt attempt = UucpLock::Acquire(UucpLockDirectory(), resolvedPath);
  if (!attempt.Refusal.empty()) throw SerialOpenError(comNumber, path, SerialOpenFailure::Other, attempt.Refusal);
  if (attempt.HolderPid == ::getpid()) throw SerialOpenError::Of(comNumber, path, SerialOpenFailure::InUse);
  if (attempt.HolderPid > 0) {
    throw SerialOpenError(comNumber, path, SerialOpenFailure::InUse, InUseByReason(attempt.HolderPid, ProcessName(attempt.HolderPid)));
  }
  if (attempt.HolderPid < 0) throw SerialOpenError(comNumber, path, SerialOpenFailure::InUse, InUseByAnotherProgramReason());
  claim->Lock = std::move(attempt.Lock);
  return claim;
}

PortClaim::~PortClaim() {
  if (Socket >= 0) ::close(Socket);
}

const std::string& PortClaim::LockFile() const {
  static const std::string none;
  return Lock ? Lock->File() : none;
}
