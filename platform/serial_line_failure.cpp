/*
 * Sorts a failed line into hang-up, unplugged or other from the errno and the state of the device
 * node, and words the result for the user.
 */
#include "platform/serial_line_failure.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/device_path.h"

LineFailure ClassifyLineFailure(int errorNumber, const std::string& resolvedPath, dev_t rdev) {
  if (errorNumber == ENODEV || errorNumber == ENXIO) return LineFailure::Unplugged;
  // Only 0 and EIO leave the cause open and go on to the checks of the node.
  if (errorNumber != 0 && errorNumber != EIO) return LineFailure::Other;
  // A pty's node goes when its far end closes: that is the peer hanging up, not a removal.
  if (IsPtySlave(rdev)) return LineFailure::HangUp;
  struct stat st {};
  // Another device may have taken the path since the open, so the device number must match too.
  if (::stat(resolvedPath.c_str(), &st) != 0 || !S_ISCHR(st.st_mode) || st.st_rdev != rdev) return LineFailure::Unplugged;
  return LineFailure::HangUp;
}

std::string LineFailureText(const std::string& name, LineFailure failure, int errorNumber) {
  switch (failure) {
    case LineFailure::HangUp:
      return name + ": the device closed the line (hang-up)";
    case LineFailure::Unplugged:
      return name + ": the device was unplugged";
    case LineFailure::Other:
      break;
  }
  return name + ": the line failed: " + std::strerror(errorNumber);
}
