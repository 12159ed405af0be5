#pragma once
// The version text an archive records for the file it holds.
#include <string>

// At most 8 characters, from the file's version resource; "0" when the file carries no version
// text (every file on Linux, whose programs have no version resource).
std::string GetFileVersionText(const std::string& fileName);
