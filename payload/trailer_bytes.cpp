#include "payload/trailer_bytes.h"

#include <algorithm>

#include "state/flash_context.h"
#include "payload/payload_layout.h"
#include "payload/temp_files.h"
#include "payload/temp_names.h"
#include "platform/exceptions.h"
#include "platform/file_system.h"

namespace {

// Removes the copy however the read ends, an I/O error included.
struct CopyRemover {
  ~CopyRemover() { RemoveTempFile(TrailerCopyName); }
};

}  // namespace

bool ReadTrailerBytes(FlashContext& ctx) {
  File program;
  try {
    program = File::OpenRead(ctx.ProgramPath);
  } catch (const EInOutError&) {
    return false;
  }
  const std::string copyPath = MapTempName(TrailerCopyName);
  CopyRemover remover;
  {
    File copy = File::Create(copyPath);
    // A file shorter than a trailer is copied whole; the size test below then refuses it.
    program.SeekFromEnd(std::min<std::int64_t>(TrailerLength, program.Size()));
    std::uint8_t buffer[CopyBlockSize];
    for (;;) {
      const std::size_t got = program.Read(buffer, sizeof buffer);
      if (got == 0) break;
      if (copy.Write(buffer, got) < got) break;
    }
    program.Close();
    copy.Close();
  }
  File copy = File::OpenRead(copyPath);
  bool complete = copy.Size() == static_cast<std::int64_t>(TrailerLength);
  if (complete) {
    std::array<std::uint8_t, TrailerLength> bytes{};
    complete = copy.Read(bytes.data(), bytes.size()) == bytes.size();
    if (complete) ctx.RawTrailer = bytes;
  }
  copy.Close();
  return complete;
}
