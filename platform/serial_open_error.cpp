/*
 * Builds the message for a port that cannot be opened from a fixed start, a reason and an optional
 * detail in brackets.
 */
#include "platform/serial_open_error.h"

std::string SerialOpenErrorText(int comNumber, const std::string& path, SerialOpenFailure failure,
                                const std::string& detail) {
  std::string text = "cannot open COM" + std::to_string(comNumber) + " (" + path + "): ";
  switch (failure) {
    case SerialOpenFailure::Missing:
      text += "the device does not exist";
      break;
    case SerialOpenFailure::Busy:
      text += "the device is busy (already open)";
      break;
    case SerialOpenFailure::NoPermission:
      text += "permission denied - add your user to the dialout group and log in again";
      break;
    case SerialOpenFailure::Other:
      // Here the detail is the reason itself; returning at once keeps it from being added again in
      // brackets.
      text += detail.empty() ? "the device cannot be opened" : detail;
      return text;
  }
  if (!detail.empty()) text += " (" + detail + ")";
  return text;
}

// COM numbers start at 1, so COM1 is /dev/ttyS0.
std::string DefaultSerialPath(int comNumber) { return "/dev/ttyS" + std::to_string(comNumber - 1); }
