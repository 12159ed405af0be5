#pragma once
// The texts a serial device factory raises when COMn cannot be opened. They name the port, the
// device path and the reason, and tell a Linux user what to do about a permission problem.
#include <string>

enum class SerialOpenFailure { Missing, Busy, NoPermission, Other };

// "cannot open COM2 (/dev/ttyS1): permission denied - add your user to the dialout group"
std::string SerialOpenErrorText(int comNumber, const std::string& path, SerialOpenFailure failure,
                                const std::string& detail = "");
// The default device of COMn: /dev/ttyS<n-1>.
std::string DefaultSerialPath(int comNumber);
