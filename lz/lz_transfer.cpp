/*
 * Guards the two ends of a transfer. Beforehand the names are made absolute, compared, and an
 * existing output is offered to the query callback. Afterwards FinishOutput dates and closes the
 * output and sends the closing report, holding back an error from one step until the others have
 * run.
 */
#include "lz/lz_transfer.h"

#include <cstdint>
#include <exception>
#include <filesystem>

#include "lz/lz_errors.h"
#include "lz/lz_names.h"
#include "platform/exceptions.h"
#include "platform/file_system.h"

bool SameLZFile(const std::string& absoluteA, const std::string& absoluteB) {
  if (SameText(absoluteA, absoluteB)) return true;
  std::error_code ec;
  // The error_code form does not throw; when the comparison fails, for example because the output
  // does not exist yet, the files count as different.
  return std::filesystem::equivalent(absoluteA, absoluteB, ec) && !ec;
}

void RefuseSameFile(const std::string& absoluteInput, const std::string& absoluteOutput) {
  if (SameLZFile(absoluteInput, absoluteOutput)) throw ETawnyLZCompress(LZSameFileText(absoluteInput));
}

void PrepareTransferNames(std::string& inputName, std::string& outputName) {
  if (inputName.empty() || outputName.empty()) throw ETawnyLZCompress(kLZInvalidParametersText);
  // Both parameters are references, so the caller goes on with the absolute names.
  inputName = ExpandFileName(inputName);
  outputName = ExpandFileName(outputName);
  RefuseSameFile(inputName, outputName);
}

bool MayReplaceOutput(const TLZQueryProc& queryProc, const TLZReportRec& report, const std::string& outputName) {
  if (!queryProc || !FileExists(outputName)) return true;
  const std::uint8_t answer = queryProc(report, outputName);
  if (answer == 2) throw EAbort();
  return answer != 0;
}

std::int32_t FileSize32(const File& file) {
  return static_cast<std::int32_t>(RangeChecked(file.Size(), 0, INT32_MAX, "file size"));
}

void FinishOutput(File& output, std::uint32_t dosDate, const TLZProgressProc& progressProc, TLZReportRec& report,
                  bool afterFailure) {
  std::exception_ptr error;
  try {
    // The date is set while the file is still open, and a failure here must not prevent the close.
    output.SetDosDate(dosDate);
  } catch (...) {
    error = std::current_exception();
  }
  try {
    output.Close();
  } catch (...) {
    // Only the first error is kept; a later close error does not replace it.
    if (!error) error = std::current_exception();
  }
  if (progressProc) {
    report.FileName.clear();
    if (afterFailure || error) {
      try {
        // An error is already on its way to the caller, so one thrown by the callback is
        // swallowed.
        progressProc(report, -2);
      } catch (...) {
      }
    } else {
      // After a clean finish nothing is pending, so an exception from the callback does reach the
      // caller.
      progressProc(report, -2);
    }
  }
  if (error && !afterFailure) std::rethrow_exception(error);
}
