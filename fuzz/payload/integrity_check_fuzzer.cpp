// Arbitrary member bytes through the checks: no crash, and the streaming HEX check gives the same
// verdict however the text is cut. The placement check takes its file size, distance and length
// from the input's first 24 bytes (any 64-bit values), and the distances the trailer's two lengths
// (its first 8 bytes) give: it passes exactly when the member lies between the start of the file
// and the trailer.
#include <algorithm>
#include <cstring>
#include <cstdint>
#include <span>
#include <string_view>

#include "payload/integrity_check.h"
#include "payload/payload_layout.h"
#include "state/payload_trailer.h"

namespace {

template <typename T>
T Read(const std::uint8_t* data, std::size_t size, std::size_t at) {
  T value = 0;
  if (at < size) std::memcpy(&value, data + at, std::min(sizeof value, size - at));
  return value;
}

// The member [fileSize - distance, fileSize - distance + length) must lie in [0, fileSize - trailer].
void CheckPlacement(std::int64_t fileSize, std::int64_t distance, std::int64_t length) {
  const __int128 start = static_cast<__int128>(fileSize) - distance;
  const bool inside = length >= 0 && start >= 0 && start + length <= static_cast<__int128>(fileSize) - TrailerLength;
  if (CheckMemberPlacement(fileSize, distance, length).has_value() == inside) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> member(data, size);
  CheckMemberHeader(member.first(std::min<std::size_t>(size, 43)), static_cast<std::int64_t>(size));
  const auto fileSize = Read<std::int64_t>(data, size, 0);
  CheckPlacement(fileSize, Read<std::int64_t>(data, size, 8), Read<std::int64_t>(data, size, 16));
  const auto bootLength = Read<std::int32_t>(data, size, 0);
  const auto mainLength = Read<std::int32_t>(data, size, 4);
  const auto realSize = Read<std::int32_t>(data, size, 8);
  for (const PayloadMember m : {PayloadMember::Boot, PayloadMember::Main}) {
    CheckPlacement(realSize, MemberDistance(m, bootLength, mainLength), MemberLength(m, bootLength, mainLength));
  }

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
