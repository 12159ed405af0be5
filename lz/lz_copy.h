#pragma once
// The verbatim copy the component uses for an input that is not an archive.
#include <cstdint>

class File;

// Copies from the source's current position: count -1 means up to its end, otherwise exactly
// count bytes (a shorter source is EInOutError 100, "Read beyond end of file"). Each block is
// reported to the current ProgressProc, as written when decompressing, else as read. Returns the
// number of bytes copied.
std::int32_t MyFCopy(File& source, File& target, std::int32_t count, bool decompressing);
