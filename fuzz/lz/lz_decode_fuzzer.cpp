// Any byte sequence is a stream: it must expand without fault, and what it expands to must come
// back unchanged through the compressor, also when the decoder's ring starts with garbage.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "lz/lz_bytes.h"
#include "lz/lz_decode.h"
#include "lz/lz_encode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> expanded = LZDecodeBytes(std::span<const std::uint8_t>(data, size));
  // Two stream bytes make at most 18 output bytes.
  if (expanded.size() > (size / 2 + 1) * kLZMaxMatch) std::abort();

  const std::vector<std::uint8_t> stream = LZCompressBytes(expanded);
  std::vector<std::uint8_t> ring(kLZRingSize);
  for (std::size_t i = 0; i < ring.size(); ++i) ring[i] = static_cast<std::uint8_t>(i * 131 + 7);
  if (LZDecodeBytes(stream) != expanded || LZDecodeBytes(stream, ring) != expanded) std::abort();
  return 0;
}
