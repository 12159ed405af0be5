/*
 * Puts the line's name in front of a fixed text for a hang-up or unplugging; errorNumber is read
 * only for Other.
 */
#include "platform/serial/serial_line_failure.h"

#include <cstring>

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
