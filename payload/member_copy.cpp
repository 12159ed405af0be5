#include "payload/member_copy.h"

#include <algorithm>
#include <cerrno>

#include "payload/payload_layout.h"
#include "platform/exceptions.h"
#include "platform/file_system.h"

namespace {

std::int64_t CopyBlocks(File& program, std::int32_t length, File& target) {
  // Whole blocks while they fit; the block that passes the last full multiple of the block size
  // gives only the remainder (or less, when the file ends inside it).
  const std::int64_t wholeBlocks = length / static_cast<std::int64_t>(CopyBlockSize) * CopyBlockSize;
  std::uint8_t buffer[CopyBlockSize];
  std::int64_t total = 0;
  std::int64_t written = 0;
  for (;;) {
    const std::size_t got = program.Read(buffer, sizeof buffer);
    if (got == 0) break;
    total += static_cast<std::int64_t>(got);
    const bool last = total > wholeBlocks;
    const std::size_t want = last ? std::min(got, static_cast<std::size_t>(length - wholeBlocks)) : got;
    if (want > 0) written += static_cast<std::int64_t>(target.Write(buffer, want));
    if (last) break;
  }
  return written;
}

}  // namespace

std::int64_t CopyPayloadMember(File& program, std::int64_t distance, std::int32_t length,
                               const std::string& targetPath) {
  if (distance < 0 || length < 0 || distance > program.Size()) {
    throw EInOutError(EINVAL, "The payload member lies outside " + program.Path());
  }
  File target = File::Create(targetPath);
  std::int64_t written = 0;
  try {
    program.SeekFromEnd(distance);
    written = CopyBlocks(program, length, target);
    program.Close();
    target.Close();
  } catch (...) {
    // A member cut short by a full disk would pass for a damaged archive later on; say why instead.
    target = File();
    DeleteFileQuiet(targetPath);
    throw;
  }
  SetReadOnlyHidden(targetPath);
  return written;
}
