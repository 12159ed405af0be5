#pragma once
// The arguments after the program's name, in UTF-8. Linux hands them over as they were typed;
// Windows gives main() its ANSI code page, in which a "ü" of a user's folder is no UTF-8, so there
// they are read again from the wide command line.
#include <string>
#include <vector>

std::vector<std::string> ProgramArguments(int argc, char** argv);
