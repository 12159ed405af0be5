#pragma once
// The debug-mode dump of the trailer: nine lines, the same in every language.
#include <string>
#include <vector>

#include "state/payload_trailer.h"

// Each line is a 15-character label and the value. Countries are joined with no separator.
std::vector<std::string> TrailerDumpLines(const PayloadTrailer& trailer);
