#pragma once
// What Windows' error codes mean for a COM port: why an open was refused, in the kinds and words
// the Linux line uses, and why an open line failed.
#include <string>

#include "platform/serial/serial_line_failure.h"
#include "platform/serial/serial_open_error.h"

// The refusal of CreateFileW for COMn (path as given) with Windows' error code.
SerialOpenError ComCreateRefusal(int comNumber, const std::string& path, unsigned long error);
// GetCommState refused the handle: something opened, but not a serial line.
SerialOpenError ComNotASerialPort(int comNumber, const std::string& path);

LineFailure ComLineFailure(unsigned long error);
// "COM1 (COM7): the device was unplugged", "...: the line failed: <Windows' words>".
std::string ComLineFailureText(const std::string& name, unsigned long error);
