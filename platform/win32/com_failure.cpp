#include "platform/win32/com_failure.h"

#include <windows.h>

#include "platform/win32/wide_text.h"

SerialOpenError ComCreateRefusal(int comNumber, const std::string& path, unsigned long error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return SerialOpenError::Of(comNumber, path, SerialOpenFailure::Missing);
    // Windows opens a COM port for one program at a time and refuses the next with this.
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      return SerialOpenError(comNumber, path, SerialOpenFailure::InUse, InUseByAnotherProgramReason());
    case ERROR_NOT_READY:
    case ERROR_GEN_FAILURE:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_DEVICE_REMOVED:
      return SerialOpenError::Of(comNumber, path, SerialOpenFailure::NoDevice);
    default:
      return SerialOpenError(comNumber, path, SerialOpenFailure::Other, SystemErrorText(error));
  }
}

SerialOpenError ComNotASerialPort(int comNumber, const std::string& path) {
  return SerialOpenError(comNumber, path, SerialOpenFailure::Other, "not a serial port");
}

LineFailure ComLineFailure(unsigned long error) {
  switch (error) {
    // What reads and writes of a USB adapter that was pulled out end with; an abort that is not
    // our own is one of them.
    case ERROR_ACCESS_DENIED:
    case ERROR_BAD_COMMAND:
    case ERROR_GEN_FAILURE:
    case ERROR_INVALID_HANDLE:
    case ERROR_OPERATION_ABORTED:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_DEVICE_REMOVED:
    case ERROR_FILE_NOT_FOUND:
      return LineFailure::Unplugged;
    default:
      return LineFailure::Other;
  }
}

std::string ComLineFailureText(const std::string& name, unsigned long error) {
  const LineFailure failure = ComLineFailure(error);
  if (failure != LineFailure::Other) return LineFailureText(name, failure, 0);
  return name + ": the line failed: " + SystemErrorText(error);
}
