#pragma once
// What happened when an open line fails, in words a user understands: the far end hung up, or the
// device went away. The errno of the failing call is taken at once, never a left-over one.
#include <sys/types.h>

#include <string>

enum class LineFailure { HangUp, Unplugged, Other };

// errorNumber is the errno of the failed read or write, 0 for an end of file or a hang-up.
// resolvedPath and rdev are the device as it was opened: a node that is gone or now stands for
// another device means the device was unplugged.
LineFailure ClassifyLineFailure(int errorNumber, const std::string& resolvedPath, dev_t rdev);
// "COM2 (/dev/ttyUSB0): the device closed the line (hang-up)", "...: the device was unplugged",
// "...: the line failed: <reason>".
std::string LineFailureText(const std::string& name, LineFailure failure, int errorNumber);
