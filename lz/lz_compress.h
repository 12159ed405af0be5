#pragma once
// Making an archive file of a file.
#include <cstdint>
#include <string>

#include "lz/lz_obj.h"

// Writes an archive of inputName to outputName: the stored name is the input's file name (1 to 12
// characters, ETawnyLZCompress otherwise), the date its last-write time, and the archive gets that
// date too. Progress is reported as the input is read. Returns the bytes written (header and
// stream), or -100 when the QueryProc kept an existing output.
std::int32_t CompressTo(std::string inputName, std::string outputName, const TLZQueryProc& queryProc,
                        const TLZProgressProc& progressProc);
