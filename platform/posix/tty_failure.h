#pragma once
// Which LineFailure a failed tty is: judged from the errno of the failing call and from what the
// device node says now.
#include <cstdint>
#include <string>

#include "platform/serial/serial_line_failure.h"

// errorNumber is the errno of the failed read or write, 0 for an end of file or a hang-up.
// resolvedPath and rdev are the device as it was opened: a node that is gone or now stands for
// another device means the device was unplugged.
LineFailure ClassifyLineFailure(int errorNumber, const std::string& resolvedPath, std::uint64_t rdev);
