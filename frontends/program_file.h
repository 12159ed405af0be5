#pragma once
// The program file carries the payload; argv[0] is not a full path on Linux.
#include <string>

// The running program's file, from /proc/self/exe; empty when it cannot be read.
std::string ProgramFile();
