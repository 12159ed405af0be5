// Any byte sequence is a stream: it must expand without fault, to the same bytes however the
// block reader cuts it, and never to more than the stream can describe.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "lz/lz_bytes.h"
#include "lz/lz_buffers.h"
#include "lz/lz_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> stream(data, size);
  const std::vector<std::uint8_t> expanded = LZDecodeBytes(stream);
  // Two stream bytes make at most 18 output bytes.
  if (expanded.size() > (size / 2 + 1) * kLZMaxMatch) std::abort();

  // The engine on the same buffer, fed in short blocks whose sizes come from the stream itself:
  // every refill falls somewhere else inside a flag byte or a reference.
  static LZBuffers buffers;
  std::vector<std::uint8_t> pieces;
  std::size_t taken = 0;
  LZEngine engine;
  buffers.Prime(engine);
  engine.Reader = [&](std::uint8_t* buffer) {
    const std::size_t want = taken < size ? data[taken] % 7 + 1 : 0;
    const std::size_t n = std::min(want, size - taken);
    if (n > 0) std::memcpy(buffer, data + taken, n);
    taken += n;
    return static_cast<int>(n);
  };
  engine.Writer = [&](const std::uint8_t* buffer, int count) { pieces.insert(pieces.end(), buffer, buffer + count); };
  LZDecode(engine);
  if (pieces != expanded) std::abort();
  return 0;
}
