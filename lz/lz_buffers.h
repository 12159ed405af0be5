#pragma once
// The blocks one run of the LZ engine works on, owned in one place: the input block, the output
// block and the work area whose first kLZRingSize bytes are the ring. Whoever runs the engine (an
// archive operation, an expansion in memory, the member check) primes it from here, so the engine
// never starts on a stale ring or a half-read block.
#include <cstdint>
#include <memory>
#include <span>

#include "lz/lz_decode.h"

inline constexpr int kLZWorkAreaSize = 54304;  // its first kLZRingSize bytes are the ring

class LZBuffers {
 public:
  // Obtains the blocks unless they are held; false (and nothing held) when one cannot be had.
  bool Obtain();
  void Release();
  bool Held() const { return InBlock != nullptr; }

  // Points engine at the blocks (obtained first when they are not held; std::bad_alloc when they
  // cannot be) and readies it for a new stream: the first byte fetches a block, the output block is
  // empty, and the ring is zeroed, or holds initialRing, which must then be a whole ring
  // (ERangeError otherwise). The reader and writer are the caller's.
  void Prime(LZEngine& engine, std::span<const std::uint8_t> initialRing = {});

 private:
  std::unique_ptr<std::uint8_t[]> InBlock;
  std::unique_ptr<std::uint8_t[]> OutBlock;
  std::unique_ptr<std::uint8_t[]> WorkArea;
};
