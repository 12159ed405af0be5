// Arbitrary member bytes through the checks: no crash, and the streaming HEX check gives the same
// verdict however the text is cut.
#include <algorithm>
#include <cstdint>
#include <span>
#include <string_view>

#include "payload/integrity_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> member(data, size);
  CheckMemberHeader(member.first(std::min<std::size_t>(size, 43)), static_cast<std::int64_t>(size));
  CheckMemberPlacement(static_cast<std::int64_t>(size) * 7, static_cast<std::int64_t>(size), static_cast<std::int64_t>(size) / 2);

  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const bool whole = IntelHexCheck(text);
  IntelHexChecker pieces;
  // Cut at a place taken from the data itself, then feed the rest byte by byte.
  const std::size_t cut = size == 0 ? 0 : data[0] % (size + 1);
  pieces.Feed(text.substr(0, cut));
  for (std::size_t i = cut; i < size; ++i) pieces.Feed(text.substr(i, 1));
  if (pieces.Finish() != whole) __builtin_trap();
  return 0;
}
