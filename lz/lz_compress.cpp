/*
 * Turns one file into an archive by loading the whole input, compressing it in memory and writing
 * header and stream in blocks. The header leads the file but holds the compressed size, so nothing
 * is written until compression is done. The names and the question about an existing output are
 * settled before the output is created. The helpers work on the shared component state, so its
 * file pointers are set before the first read or write.
 */
#include "lz/lz_compress.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "lz/lz_archive_header.h"
#include "lz/lz_encode.h"
#include "lz/lz_errors.h"
#include "lz/lz_names.h"
#include "lz/lz_state.h"
#include "lz/lz_transfer.h"
#include "lz/lz_version.h"
#include "platform/exceptions.h"
#include "platform/file_system.h"

namespace {

std::string StoredNameFor(const std::string& inputName) {
  const std::string name = FileNamePart(inputName);
  if (name.empty() || name.size() > kLZStoredNameMax) {
    throw ETawnyLZCompress("Cannot compress " + inputName + ": an LZ archive stores a file name of 1 to 12 characters");
  }
  return name;
}

// Gathers the input until a read returns 0; an empty file gives an empty vector. The size is
// tested before each append, so the result fits the signed 32-bit size in the header.
std::vector<std::uint8_t> ReadWholeInput(LZComponentState& s) {
  std::vector<std::uint8_t> data;
  for (;;) {
    const int got = LZBlockRead(s.Engine.InBuffer);
    if (got == 0) break;
    if (data.size() + static_cast<std::size_t>(got) > static_cast<std::size_t>(INT32_MAX)) {
      throw ETawnyLZCompress("Cannot compress " + s.InputFile->Path() + ": it is larger than an LZ archive can hold");
    }
    data.insert(data.end(), s.Engine.InBuffer, s.Engine.InBuffer + got);
  }
  return data;
}

// Through the output block, so that the file is written in blocks like every other output.
void WriteThroughBlocks(LZComponentState& s, const std::uint8_t* bytes, std::size_t size) {
  std::uint8_t* const block = s.Engine.OutBuffer;
  // A 40000-byte stream goes out as 32000 and 8000 bytes, and a size of 0 writes nothing. The
  // block is only scratch space, refilled on each turn.
  while (size > 0) {
    const std::size_t n = std::min<std::size_t>(size, kLZBlockSize);
    std::memcpy(block, bytes, n);
    LZBlockWrite(block, static_cast<int>(n));
    bytes += n;
    size -= n;
  }
}

}  // namespace

std::int32_t CompressTo(std::string inputName, std::string outputName, const TLZQueryProc& queryProc,
                        const TLZProgressProc& progressProc) {
  LZOperation operation;
  LZComponentState& s = operation.State();
  PrepareTransferNames(inputName, outputName);
  const std::string storedName = StoredNameFor(inputName);

  const std::uint32_t inputDate = FileDosDate(inputName);
  File input = File::OpenRead(inputName);
  s.InputFile = &input;
  const std::int32_t inputSize = FileSize32(input);
  const std::string version = GetFileVersionText(inputName);

  TLZReportRec report;
  report.Version = version;
  report.CompressedSize = inputSize;
  report.UncompressedSize = inputSize;
  report.FileDate = inputDate;
  report.FileName = inputName;
  // The question describes the input, with both sizes equal because nothing is compressed yet. A
  // refusal returns before File::Create, so the existing output stays as it was.
  if (!MayReplaceOutput(queryProc, report, outputName)) return kLZNothingDone;
  report.FileName = outputName;
  report.CompressedSize = 0;  // known once the input is compressed
  s.CurrentReport = report;

  File output = File::Create(outputName);
  s.OutputFile = &output;
  std::int32_t result = 0;
  try {
    if (progressProc) progressProc(report, -1);
    s.CurrentProgress = progressProc;
    s.Decompressing = false;
    const std::vector<std::uint8_t> data = ReadWholeInput(s);
    const std::vector<std::uint8_t> stream = LZCompressBytes(data);
    // The header size is taken off the limit because header and stream together must fit the
    // signed 32-bit count that is returned.
    if (stream.size() > static_cast<std::size_t>(INT32_MAX) - kLZHeaderSize) {
      throw ETawnyLZCompress("Cannot compress " + inputName + ": it is larger than an LZ archive can hold");
    }
    // The number of bytes really read replaces the size taken at opening, and the current report
    // is set again with both final sizes before any writing.
    report.UncompressedSize = static_cast<std::int32_t>(data.size());
    report.CompressedSize = static_cast<std::int32_t>(stream.size());
    s.CurrentReport = report;
    const LZArchiveHeader header =
        MakeLZArchiveHeader(storedName, report.UncompressedSize, report.CompressedSize, inputDate, version);
    WriteThroughBlocks(s, reinterpret_cast<const std::uint8_t*>(&header), kLZHeaderSize);
    WriteThroughBlocks(s, stream.data(), stream.size());
    result = s.BytesWritten;
  } catch (...) {
    FinishOutput(output, inputDate, progressProc, report, true);
    throw;
  }
  // Stands outside the try block, so an exception from here does not run FinishOutput a second
  // time through the handler.
  FinishOutput(output, inputDate, progressProc, report, false);
  input.Close();
  return result;
}
