#pragma once
// LZObj, the component through which the program expands (and makes) single-file LZ archives.
#include <cstdint>
#include <functional>
#include <string>

// What one transfer is about; handed to both callbacks.
struct TLZReportRec {
  std::string Version;  // at most 8 characters
  std::int32_t CompressedSize = 0;
  std::int32_t UncompressedSize = 0;
  std::uint32_t FileDate = 0;  // MS-DOS date and time, local time
  std::string FileName;
};

// Asked before an existing output file is replaced: 0 keeps it (the operation returns -100),
// 2 abandons the operation with EAbort, anything else replaces it.
using TLZQueryProc = std::function<std::uint8_t(const TLZReportRec& report, const std::string& outputName)>;
// Told -1 once the output exists, then the size of every block, then -2 once the output is closed
// (also after a failure; FileName is empty then).
using TLZProgressProc = std::function<void(const TLZReportRec& report, std::int32_t count)>;
// Told every block of an expansion's output as it is written, so that a caller can check what was
// expanded without reading the file back.
using TLZOutputProc = std::function<void(const std::uint8_t* bytes, std::int32_t count)>;

inline constexpr std::int32_t kLZNothingDone = -100;

class LZObj {
 public:
  LZObj(std::string inputName, std::string outputName);
  LZObj(const LZObj&) = delete;
  LZObj& operator=(const LZObj&) = delete;

  // Compress comes first among the virtual operations; callers that index them rely on the order.
  // Makes an archive of InputName in OutputName (when empty: the compressed name of InputName).
  virtual std::int32_t Compress();
  // Expands InputName into OutputName (when empty: the name stored in the archive, beside the
  // input). A file that is no archive is copied. Returns the bytes written, or -100 when nothing
  // was done; every failure is an exception.
  virtual std::int32_t Decompress();
  virtual ~LZObj();

  TLZQueryProc QueryProc;
  TLZProgressProc ProgressProc;
  TLZOutputProc OutputProc;  // Decompress of an archive only
  std::string InputName;
  std::string OutputName;
};
