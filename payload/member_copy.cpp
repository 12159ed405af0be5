#include "payload/member_copy.h"

#include <algorithm>
#include <cerrno>

#include "payload/payload_layout.h"
#include "platform/exceptions.h"
#include "platform/file_system.h"

std::int64_t CopyPayloadMember(File& program, std::int64_t distance, std::int32_t length,
                               const std::string& targetPath) {
  if (distance < 0 || length < 0 || distance > program.Size()) {
    throw EInOutError(EINVAL, "The payload member lies outside " + program.Path());
  }
  File target = File::Create(targetPath);
  program.SeekFromEnd(distance);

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
    const std::size_t put = want == 0 ? 0 : target.Write(buffer, want);
    written += static_cast<std::int64_t>(put);
    if (last || put < want) break;
  }
  program.Close();
  target.Close();
  SetReadOnlyHidden(targetPath);
  return written;
}
