#pragma once
// Copying one payload member out of the program file into a file of its own.
#include <cstdint>
#include <string>

class File;

// Creates targetPath (replacing a file of that name) and copies length bytes starting distance
// bytes before the end of program into it, through one CopyBlockSize buffer; then closes both
// files and marks the target read-only and hidden. A member cut off by the end of the file gives a
// shorter file. Returns the bytes written. EInOutError, before anything is created, when the member
// would start in front of the file; EInOutError with its reason when a write fails (a full
// device), and then the target is removed.
std::int64_t CopyPayloadMember(File& program, std::int64_t distance, std::int32_t length,
                               const std::string& targetPath);
