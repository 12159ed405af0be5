#include "platform/serial/serial_open_error.h"

#include <utility>

namespace {

// A row with no device behind it has no path to name, nor a Windows row that opens its own COMn.
std::string Prefix(int comNumber, const std::string& path) {
  const std::string com = "COM" + std::to_string(comNumber);
  const std::string port = "cannot open " + com;
  return path.empty() || path == com ? port + ": " : port + " (" + path + "): ";
}

}  // namespace

std::string SerialOpenReason(SerialOpenFailure failure, const std::string& detail) {
  std::string text;
  switch (failure) {
    case SerialOpenFailure::Missing:
      text = "the device does not exist";
      break;
    case SerialOpenFailure::NoDevice:
      text = "there is no such device";
      break;
    case SerialOpenFailure::InUse:
      // The detail stands alone here, since a text such as "in use by PID 812" already says the
      // device is busy.
      return detail.empty() ? "the device is busy (already open)" : detail;
    case SerialOpenFailure::NoPermission:
      text = "permission denied - add your user to the dialout group and log in again";
      break;
    case SerialOpenFailure::SameDevice:
    case SerialOpenFailure::Other:
      return detail.empty() ? "the device cannot be opened" : detail;
  }
  // Missing, NoDevice and NoPermission get here; the kinds whose detail replaces the fixed text
  // have already returned.
  if (!detail.empty()) text += " (" + detail + ")";
  return text;
}

std::string InUseByReason(int pid, const std::string& programName) {
  std::string text = "in use by PID " + std::to_string(pid);
  if (!programName.empty()) text += " (" + programName + ")";
  return text;
}

std::string InUseByAnotherProgramReason() { return "in use by another program"; }

std::string JoinGroupReason(const std::string& group) {
  return "permission denied - add your user to the " + group + " group and log in again";
}

std::string DeviceModeReason(const std::string& owner, const std::string& group, const std::string& mode) {
  return "permission denied: the device belongs to " + owner + ", group " + group + ", mode " + mode;
}

std::string InUseByAnotherCopyReason() { return "in use by another copy of this utility"; }

std::string SameDeviceReason(int earlierComNumber) {
  return "the same device as COM" + std::to_string(earlierComNumber);
}

std::string SerialOpenErrorText(int comNumber, const std::string& path, SerialOpenFailure failure,
                                const std::string& detail) {
  return Prefix(comNumber, path) + SerialOpenReason(failure, detail);
}

// COM numbers start at 1 and ttyS numbers at 0, so COM2 gives /dev/ttyS1.
std::string DefaultSerialPath(int comNumber) { return "/dev/ttyS" + std::to_string(comNumber - 1); }

// The base is built before the members, so the full text is joined before path and reason are
// moved from.
SerialOpenError::SerialOpenError(int comNumber, std::string path, SerialOpenFailure kind, std::string reason)
    : Exception(Prefix(comNumber, path) + reason),
      Number(comNumber),
      DevicePath(std::move(path)),
      FailureKind(kind),
      ReasonText(std::move(reason)) {}

SerialOpenError SerialOpenError::Of(int comNumber, const std::string& path, SerialOpenFailure kind,
                                    const std::string& detail) {
  return SerialOpenError(comNumber, path, kind, SerialOpenReason(kind, detail));
}
