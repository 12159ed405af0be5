#pragma once
// The version of the payload layout a utility carries behind the program: the 193-byte trailer
// as it is today is format 1. A change of the trailer's layout is a new format.
#include "state/payload_trailer.h"

constexpr int PayloadFormatVersion = 1;
static_assert(PayloadFormatVersion == 1, "the --version line below names the format");
static_assert(TrailerLength == 193, "a new trailer layout is a new payload format");

// The line --version shows.
inline const char* PayloadFormatLine() { return "payload format 1 (193-byte trailer)"; }
