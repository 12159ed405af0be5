#pragma once
// The FileVersion text of a file's version resource, as the system's version library reads it:
// the first translation's string (English, Windows-1252 when the file names none), in
// Windows-1252. Linux's programs carry no version resource, so there the text is always empty.
#include <string>

struct FileVersionQuery {
  std::string Text;
  // The size query handed back a handle, which the version library never should.
  bool SizeQueryGaveHandle = false;
};

FileVersionQuery QueryFileVersion(const std::string& path);
