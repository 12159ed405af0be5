#pragma once
// The one set of state every LZObj operation works on: the two 32000-byte blocks and the work area
// (obtained per operation and released after it), the counters, the current report and callback,
// the open files, and the block reader and writer the engine goes through.
#include <cstdint>

#include "lz/lz_buffers.h"
#include "lz/lz_decode.h"
#include "lz/lz_obj.h"

class File;

struct LZComponentState {
  LZEngine Engine;  // buffers, positions, block reader and writer
  LZBuffers Buffers;
  std::int32_t BytesRead = 0;
  std::int32_t BytesWritten = 0;
  bool Decompressing = false;  // progress on the write side when true, else on the read side
  TLZProgressProc CurrentProgress;
  TLZOutputProc CurrentOutput;  // told what an expansion writes
  TLZReportRec CurrentReport;
  File* InputFile = nullptr;
  File* OutputFile = nullptr;
  bool Busy = false;
};

LZComponentState& LZState();

// Obtains the three blocks unless they exist; false (and nothing held) when one cannot be had.
bool LZInit();
// Releases the three blocks.
void LZDone();

// Reads the next block of the input file into the buffer, counts it, reports it on the read side.
int LZBlockRead(std::uint8_t* buffer);
// Writes count bytes to the output file, counts them, reports them on the write side. A short
// write is an error: the output would silently miss its tail.
void LZBlockWrite(const std::uint8_t* buffer, int count);

// One operation's hold on the state: resets the counters, runs LZInit (ETawnyLZError when it
// fails) and, however the operation ends, forgets files and callback and runs LZDone. The state
// serves one operation at a time; starting another one inside it (from a callback) is refused.
class LZOperation {
 public:
  LZOperation();
  ~LZOperation();
  LZOperation(const LZOperation&) = delete;
  LZOperation& operator=(const LZOperation&) = delete;
  LZComponentState& State() { return S; }

 private:
  LZComponentState& S;
};
