#include "platform/posix/tty_failure.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/posix/device_path.h"

LineFailure ClassifyLineFailure(int errorNumber, const std::string& resolvedPath, std::uint64_t rdev) {
  if (errorNumber == ENODEV || errorNumber == ENXIO) return LineFailure::Unplugged;
  if (errorNumber != 0 && errorNumber != EIO) return LineFailure::Other;
  // A pty's node goes when its far end closes: that is the peer hanging up, not a removal.
  if (IsPtySlave(rdev)) return LineFailure::HangUp;
  struct stat st {};
  if (::stat(resolvedPath.c_str(), &st) != 0 || !S_ISCHR(st.st_mode) || st.st_rdev != rdev) return LineFailure::Unplugged;
  return LineFailure::HangUp;
}
