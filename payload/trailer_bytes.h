#pragma once
// Reading the trailer straight from the program file.
struct FlashContext;

// Fills ctx.RawTrailer from the last 193 bytes of ctx.ProgramPath and returns true. False, with
// RawTrailer unchanged, when the program file cannot be opened or is shorter than a trailer.
// Nothing is written anywhere.
bool ReadTrailerBytes(FlashContext& ctx);
