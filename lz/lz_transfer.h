#pragma once
// The steps that expanding and compressing a file share.
#include <cstdint>
#include <string>

#include "lz/lz_obj.h"

class File;

// Input and output are refused as one file when their absolute names match without regard to
// case, or when both name one existing file (through a link).
bool SameLZFile(const std::string& absoluteA, const std::string& absoluteB);
// ETawnyLZCompress "File %s specified for both Input and Output" for such a pair.
void RefuseSameFile(const std::string& absoluteInput, const std::string& absoluteOutput);

// Checks both names are given (ETawnyLZCompress "Invalid parameters to LZ function"), makes them
// absolute and refuses them as one file, before any file is opened.
void PrepareTransferNames(std::string& inputName, std::string& outputName);

// Asks queryProc, when one is set and the output exists, whether to replace it: false to leave
// it alone (the operation does nothing); answer 2 abandons it silently (EAbort).
bool MayReplaceOutput(const TLZQueryProc& queryProc, const TLZReportRec& report, const std::string& outputName);

// The size of an open file as the signed 32-bit value the reports carry (ERangeError beyond it).
std::int32_t FileSize32(const File& file);

// Dates and closes the output and tells the ProgressProc (-2, FileName emptied) the transfer is
// over, whatever fails on the way. After a failed transfer (afterFailure) errors of these steps
// are dropped, so that the first error is the one that reaches the caller.
void FinishOutput(File& output, std::uint32_t dosDate, const TLZProgressProc& progressProc, TLZReportRec& report,
                  bool afterFailure);
