#pragma once
// The version text an archive records for the file it holds.
#include <string>

// At most 8 characters; "0" when the file carries no version text. Executables on this system
// carry no version resource, so every file reads as "0".
std::string GetFileVersionText(const std::string& fileName);
