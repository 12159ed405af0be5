#pragma once
// The debug-mode dump of the trailer: nine lines, the same in every language.
#include <cstdint>
#include <string>
#include <vector>

#include "state/payload_trailer.h"

// "English" .. "Spanish" for the trailer's language byte; the number itself for any other.
std::string TrailerLanguageName(std::uint8_t language);

// Each line is a 15-character label and the value. Countries are joined with no separator.
std::vector<std::string> TrailerDumpLines(const PayloadTrailer& trailer);
