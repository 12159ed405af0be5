/*
 * Runs archive transfers one at a time over a single shared state. An LZOperation claims the state
 * and obtains the buffers, the engine then moves data through LZBlockRead and LZBlockWrite, and
 * the destructor clears everything again. InputFile and OutputFile must be set before the first
 * block moves, since both routines use them directly.
 */
#include "lz/lz_state.h"

#include <string>

#include "lz/lz_errors.h"
#include "platform/exceptions.h"
#include "platform/file_system.h"

namespace {

LZComponentState MakeState() {
  LZComponentState state;
  state.Engine.Reader = LZBlockRead;
  state.Engine.Writer = LZBlockWrite;
  state.Decompressing = false;
  return state;
}

void Report(LZComponentState& s, int count) {
  if (s.CurrentProgress) s.CurrentProgress(s.CurrentReport, count);
}

}  // namespace

LZComponentState& LZState() {
  static LZComponentState state = MakeState();
  return state;
}

bool LZInit() {
  LZComponentState& s = LZState();
  if (s.Buffers.Held()) return true;
  if (!s.Buffers.Obtain()) {
    LZDone();
    return false;
  }
  s.Buffers.Prime(s.Engine);
  return true;
}

void LZDone() {
  LZComponentState& s = LZState();
  s.Buffers.Release();
  s.Engine.InBuffer = nullptr;
  s.Engine.OutBuffer = nullptr;
  s.Engine.Ring = nullptr;
}

int LZBlockRead(std::uint8_t* buffer) {
  LZComponentState& s = LZState();
  const int got = static_cast<int>(s.InputFile->Read(buffer, kLZBlockSize));
  s.BytesRead = CheckedAdd32(s.BytesRead, got);
  if (!s.Decompressing) Report(s, got);
  return got;
}

void LZBlockWrite(const std::uint8_t* buffer, int count) {
  LZComponentState& s = LZState();
  const int put = static_cast<int>(s.OutputFile->Write(buffer, static_cast<std::size_t>(count)));
  s.BytesWritten = CheckedAdd32(s.BytesWritten, put);
  if (put != count) {
    throw EInOutError(101, "Disk write error: " + s.OutputFile->Path() + " took " +
                               std::to_string(put) + " of " + std::to_string(count) + " bytes");
  }
  if (s.Decompressing) {
    if (s.CurrentOutput) s.CurrentOutput(buffer, put);
    Report(s, put);
  }
}

LZOperation::LZOperation() : S(LZState()) {
  // Thrown before the counters are reset, so an attempt from inside a callback leaves the running
  // operation's totals intact.
  if (S.Busy) throw ETawnyLZError("An LZ operation is already under way");
  S.BytesRead = 0;
  S.BytesWritten = 0;
  if (!LZInit()) throw ETawnyLZError(kLZInitFailedText);
  // Set last, because a constructor that throws gets no destructor call: set earlier, a failed
  // LZInit would leave Busy true and block later operations.
  S.Busy = true;
}

LZOperation::~LZOperation() {
  S.CurrentProgress = nullptr;
  S.CurrentOutput = nullptr;
  S.CurrentReport = TLZReportRec{};
  S.InputFile = nullptr;
  S.OutputFile = nullptr;
  S.Decompressing = false;
  S.Busy = false;
  LZDone();
}
