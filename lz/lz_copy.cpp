/*
 * Copies bytes unchanged through a block of its own, reporting progress on either the reading or
 * the writing side. A count of -1 stops at the first empty read, while any other count treats a
 * short read as an error.
 */
#include "lz/lz_copy.h"

#include <algorithm>
#include <memory>
#include <string>

#include "lz/lz_decode.h"
#include "lz/lz_errors.h"
#include "lz/lz_state.h"
#include "platform/exceptions.h"
#include "platform/file_system.h"

std::int32_t MyFCopy(File& source, File& target, std::int32_t count, bool decompressing) {
  if (count < -1) throw ETawnyLZDebug(kLZNegativeCopyLengthText);
  LZComponentState& s = LZState();
  const auto block = std::make_unique<std::uint8_t[]>(kLZBlockSize);
  std::int32_t total = 0;
  do {
    // For a count of 70000 the requests are 32000, 32000 and 6000. A count of 0 makes one request
    // for nothing and leaves at the empty read.
    const std::size_t wanted =
        count == -1 ? kLZBlockSize : static_cast<std::size_t>(std::min(kLZBlockSize, count - total));
    const std::size_t got = source.Read(block.get(), wanted);
    if (s.CurrentProgress && !decompressing) s.CurrentProgress(s.CurrentReport, static_cast<std::int32_t>(got));
    if (count != -1 && got < wanted) throw EInOutError(100, "Read beyond end of file");
    if (got == 0) break;
    const std::size_t put = target.Write(block.get(), got);
    if (put != got) {
      throw EInOutError(101, "Disk write error: " + target.Path() + " took " + std::to_string(put) +
                                 " of " + std::to_string(got) + " bytes");
    }
    // With -1 no length bounds the total beforehand, hence the checked 32-bit sum.
    total = CheckedAdd32(total, static_cast<std::int32_t>(got));
    if (s.CurrentProgress && decompressing) s.CurrentProgress(s.CurrentReport, static_cast<std::int32_t>(got));
  } while (count == -1 || total < count);
  return total;
}
