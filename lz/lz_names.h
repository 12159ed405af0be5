#pragma once
// The file-name rules of the archive routines. The separators are "\" and ":" as in the names the
// archives were made with, and "/" as well, since real paths on this system use it.
#include <string>

bool IsLZNameSeparator(char c);
// The text behind the last separator.
std::string FileNamePart(const std::string& name);
// The text up to and including the last separator; empty when there is none.
std::string DirectoryPart(const std::string& name);
// Equal without regard to letter case.
bool SameText(const std::string& a, const std::string& b);

// The name under which the compressed form of a file is looked for: the extension's last character
// becomes "~", and a name without an extension of at least one character gets ".~".
// FIRMWARE.HEX -> FIRMWARE.HE~, README and README. -> README.~, A.B -> A.~
std::string MakeCompressedName(const std::string& name);

// The name stored in the file's header when the file is an archive, else the given name unchanged.
// A file that cannot be opened or read is an EInOutError.
std::string GetStoredName(const std::string& name);
