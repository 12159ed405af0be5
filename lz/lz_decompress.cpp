/*
 * Expands an archive to a named output, or copies an input that has no archive header byte for
 * byte. When the input does not exist, an archive with the matching compressed name is used
 * instead, provided the name stored in it fits. The stored-name entry point only works out the
 * output path and then hands over to the general one. There the header decides the path, the
 * caller may decline to replace an existing output, and success and failure both end in
 * FinishOutput.
 */
#include "lz/lz_decompress.h"


#include "lz/lz_archive_header.h"
#include "lz/lz_copy.h"
#include "lz/lz_decode.h"
#include "lz/lz_errors.h"
#include "lz/lz_names.h"
#include "lz/lz_state.h"
#include "lz/lz_transfer.h"
#include "lz/lz_version.h"
#include "platform/exceptions.h"
#include "platform/file_system.h"

namespace {

// The archive a missing input is looked for in; refused unless it holds a file of that name.
// Gives the archive's name and the name stored in it.
std::string CompressedInputFor(const std::string& requestedName, std::string& storedName) {
  const std::string compressedName = MakeCompressedName(requestedName);
  storedName = GetStoredName(compressedName);
  // Only the file name parts are compared, so the folder of the request plays no role.
  if (!SameText(FileNamePart(storedName), FileNamePart(requestedName))) {
    throw ETawnyLZCompress(LZWrongCompressedFileText(storedName));
  }
  return compressedName;
}

TLZReportRec ReportFromHeader(const LZArchiveHeader& header, const std::string& fileName) {
  TLZReportRec report;
  report.FileName = fileName;
  report.CompressedSize = header.GetCompressedSize();
  report.UncompressedSize = header.GetUncompressedSize();
  report.FileDate = header.GetFileDate();
  report.Version = header.GetVersion();
  return report;
}

// Nothing is packed here, so both sizes are the file's own size.
TLZReportRec ReportForPlainFile(std::int32_t size, std::uint32_t date, const std::string& fileName,
                                const std::string& version) {
  TLZReportRec report;
  report.FileName = fileName;
  report.CompressedSize = size;
  report.UncompressedSize = size;
  report.FileDate = date;
  report.Version = version;
  return report;
}

}  // namespace

std::int32_t DecompressTo(std::string inputName, std::string outputName, const TLZQueryProc& queryProc,
                          const TLZProgressProc& progressProc, const TLZOutputProc& outputProc) {
  LZOperation operation;
  LZComponentState& s = operation.State();
  PrepareTransferNames(inputName, outputName);
  if (!FileExists(inputName)) {
    std::string storedName;
    inputName = CompressedInputFor(inputName, storedName);
    // The archive found instead may be the very file asked for as output.
    RefuseSameFile(inputName, outputName);
  }

  const std::uint32_t inputDate = FileDosDate(inputName);
  File input = File::OpenRead(inputName);
  s.InputFile = &input;
  LZArchiveHeader header{};
  const bool archive = IsLZArchive(input, header);

  // Asked before the output is created, so a refusal returns with the existing file unopened. For
  // an archive the question shows the stored name, while the later report names the output.
  if (queryProc && FileExists(outputName)) {
    const TLZReportRec query =
        archive ? ReportFromHeader(header, header.GetStoredName())
                : ReportForPlainFile(FileSize32(input), inputDate, inputName, GetFileVersionText(inputName));
    if (!MayReplaceOutput(queryProc, query, outputName)) return kLZNothingDone;
  }

  TLZReportRec report = archive ? ReportFromHeader(header, outputName)
                                : ReportForPlainFile(FileSize32(input), inputDate, outputName, "0");
  s.CurrentReport = report;

  File output = File::Create(outputName);
  s.OutputFile = &output;
  std::int32_t result = 0;
  try {
    if (progressProc) progressProc(report, -1);
    s.CurrentProgress = progressProc;
    if (archive) {
      LZEngine& engine = s.Engine;
      s.Buffers.Prime(engine);
      // IsLZArchive put the position back to the start. Without this seek the decoder would take
      // the 43 header bytes as flags and data.
      input.Seek(static_cast<std::int64_t>(kLZHeaderSize));
      s.Decompressing = true;
      s.CurrentOutput = outputProc;
      LZDecode(engine);
      // LZDecode returns no count, so the total comes from the operation's state.
      result = s.BytesWritten;
    } else {
      // A copied file keeps its own date.
      header.SetFileDate(inputDate);
      // The position is still 0 after the header check, so the copy includes the bytes that check
      // read.
      result = MyFCopy(input, output, -1, true);
    }
  } catch (...) {
    FinishOutput(output, header.GetFileDate(), progressProc, report, true);
    throw;
  }
  FinishOutput(output, header.GetFileDate(), progressProc, report, false);
  input.Close();
  return result;
}

std::int32_t DecompressToStoredName(std::string inputName, const TLZQueryProc& queryProc,
                                    const TLZProgressProc& progressProc, const TLZOutputProc& outputProc) {
  std::string storedName;
  if (!FileExists(inputName)) {
    inputName = CompressedInputFor(inputName, storedName);
  } else {
    storedName = GetStoredName(inputName);
  }
  // A folder inside the stored name is dropped, which keeps the output beside the input.
  storedName = FileNamePart(storedName);
  inputName = ExpandFileName(inputName);
  // The output goes into the input's own folder, so equal names would mean one file: an archive
  // a.txt that stores a.txt is refused.
  if (SameText(FileNamePart(inputName), storedName)) throw ETawnyLZCompress(LZSameFileText(inputName));
  return DecompressTo(inputName, DirectoryPart(inputName) + storedName, queryProc, progressProc, outputProc);
}
