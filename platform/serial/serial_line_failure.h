#pragma once
// What happened when an open line fails, in words a user understands: the far end hung up, or the
// device went away. The errno of the failing call is taken at once, never a left-over one.
#include <string>

enum class LineFailure { HangUp, Unplugged, Other };

// "COM2 (/dev/ttyUSB0): the device closed the line (hang-up)", "...: the device was unplugged",
// "...: the line failed: <reason>".
std::string LineFailureText(const std::string& name, LineFailure failure, int errorNumber);
