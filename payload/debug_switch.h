#pragma once
// The debug switch on the command line, and the program file the payload is read from.
#include <string_view>

struct FlashContext;

// Exactly "/kx" or "/KX": no other spelling switches debug mode on.
inline bool IsDebugSwitch(std::string_view arg) { return arg == "/kx" || arg == "/KX"; }

// ProgramPath from the process image; DebugMode on when the first argument is exactly "/kx" or
// "/KX". Nothing here switches debug mode off.
void ReadCommandLine(FlashContext& ctx);
