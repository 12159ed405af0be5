#include "payload/trailer_bytes.h"

#include <array>

#include "state/flash_context.h"
#include "platform/exceptions.h"
#include "platform/file_system.h"

bool ReadTrailerBytes(FlashContext& ctx) {
  File program;
  try {
    program = File::OpenRead(ctx.ProgramPath);
  } catch (const EInOutError& e) {
    if (ResourceExhausted(e.Code)) throw;
    return false;
  }
  // Read in place: a copy beside the program fails in a read-only directory and, on a full file
  // system, used to leave a trailer of zeros behind.
  if (program.Size() < static_cast<std::int64_t>(TrailerLength)) return false;
  program.SeekFromEnd(static_cast<std::int64_t>(TrailerLength));
  std::array<std::uint8_t, TrailerLength> bytes{};
  if (program.Read(bytes.data(), bytes.size()) != bytes.size()) return false;
  program.Close();
  ctx.RawTrailer = bytes;
  return true;
}
