// Any bytes as an archive, in memory: the header's fields never read outside their bytes, and what
// an archive expands to comes back unchanged through the archive writer, also when the decoder's
// ring starts with garbage (the compressor refers only to bytes it has produced). The round trip
// takes the first RoundTripBytes of the expansion: two rings' worth, so that references across the
// ring's wrap are made, while the compressor's cost stays bounded however far a stream expands.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "lz/lz_archive_header.h"
#include "lz/lz_bytes.h"
#include "lz/lz_decode.h"
#include "lz/lz_errors.h"

namespace {

constexpr std::size_t RoundTripBytes = 2 * kLZRingSize;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kLZHeaderSize) return 0;
  LZArchiveHeader header{};
  std::memcpy(&header, data, kLZHeaderSize);
  if (header.GetStoredName().size() > kLZStoredNameMax || header.GetVersion().size() > kLZVersionMax) std::abort();
  if (!IsLZArchiveHeader(header)) return 0;

  std::vector<std::uint8_t> expanded = LZDecodeBytes(std::span<const std::uint8_t>(data, size).subspan(kLZHeaderSize));
  if (expanded.size() > RoundTripBytes) expanded.resize(RoundTripBytes);
  std::vector<std::uint8_t> remade;
  try {
    remade = MakeLZArchive(expanded, header.GetStoredName(), header.GetFileDate());
  } catch (const ETawnyLZCompress&) {
    return 0;  // a stored name the writer refuses to make
  }
  LZArchiveHeader again{};
  std::memcpy(&again, remade.data(), kLZHeaderSize);
  if (!IsLZArchiveHeader(again) || again.GetStoredName() != header.GetStoredName() ||
      again.GetFileDate() != header.GetFileDate() ||
      again.GetUncompressedSize() != static_cast<std::int32_t>(expanded.size()) ||
      again.GetCompressedSize() != static_cast<std::int32_t>(remade.size() - kLZHeaderSize)) {
    std::abort();
  }
  const std::span<const std::uint8_t> stream = std::span<const std::uint8_t>(remade).subspan(kLZHeaderSize);
  static const std::vector<std::uint8_t> ring = [] {
    std::vector<std::uint8_t> garbage(kLZRingSize);
    for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<std::uint8_t>(i * 131 + 7);
    return garbage;
  }();
  if (LZDecodeBytes(stream) != expanded || LZDecodeBytes(stream, ring) != expanded) std::abort();
  return 0;
}
