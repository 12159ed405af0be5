#pragma once
// The debug-mode dump of the trailer: nine lines, the same in every language.
#include <string>
#include <vector>

#include "payload/payload_trailer.h"

class TForm1;

// Each line is a 15-character label and the value. Countries are joined with no separator.
std::vector<std::string> TrailerDumpLines(const PayloadTrailer& trailer);

// Appends TrailerDumpLines(form.Ctx.Trailer) to the event log.
void ShowTrailerDump(TForm1& form);
