#pragma once
// The program file and the debug switch.
struct FlashContext;

// ProgramPath from the process image; DebugMode on when the first argument is exactly "/kx" or
// "/KX". Nothing here switches debug mode off.
void ReadCommandLine(FlashContext& ctx);
