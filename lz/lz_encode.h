#pragma once
// The compressor for the archive stream. It picks the cheapest mix of literals and references over
// the longest match at every position, and it refers only to bytes it has already produced, so the
// stream expands the same whatever a decoder's ring held before the first byte.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

struct LZEncodeOptions {
  // How deep the match search goes per position. Deeper searches only pay on very repetitive
  // data; the default finds the longest match on ordinary firmware.
  int MaxDepth = 256;
};

// The LZSS stream (no header) that expands to data.
std::vector<std::uint8_t> LZCompressBytes(std::span<const std::uint8_t> data, const LZEncodeOptions& options = {});
