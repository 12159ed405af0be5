#pragma once
// Expanding an archive file into the file it holds (an input that is not an archive is copied).
#include <cstdint>
#include <string>

#include "lz/lz_obj.h"

// Expands inputName into outputName. When no file of inputName exists, its compressed name
// (MakeCompressedName) is expanded instead, provided it holds a file of the requested name.
// Returns the bytes written, or -100 when the QueryProc kept an existing output.
// outputProc, when set, is told each block of an archive's expansion as it is written.
std::int32_t DecompressTo(std::string inputName, std::string outputName, const TLZQueryProc& queryProc,
                          const TLZProgressProc& progressProc, const TLZOutputProc& outputProc = nullptr);

// Expands inputName beside itself, under the file name stored in the archive.
std::int32_t DecompressToStoredName(std::string inputName, const TLZQueryProc& queryProc,
                                    const TLZProgressProc& progressProc, const TLZOutputProc& outputProc = nullptr);
