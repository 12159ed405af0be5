#pragma once
// The program file carries the payload, and argv[0] is not always a full path to it.
#include <string>

// The running program's file (on Linux /proc/self/exe); empty when it cannot be told.
std::string ProgramFile();
