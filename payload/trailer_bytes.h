#pragma once
// Reading the trailer, through a copy in the current directory.
struct FlashContext;

// Fills ctx.RawTrailer from the last 193 bytes of ctx.ProgramPath and returns true. False, with
// RawTrailer unchanged, when the program file cannot be opened or is shorter than a trailer. The
// copy "~1~w~1~z.$$$" never outlives the call.
bool ReadTrailerBytes(FlashContext& ctx);
