#include "lz/lz_decode.h"

#include "platform/exceptions.h"

// The positions live in locals for the whole run: stores into the byte buffers could alias
// anything reachable through memory, so fields would be reloaded after every byte.
void LZDecode(LZEngine& engine) {
  const std::uint8_t* const in = engine.InBuffer;
  std::uint8_t* const out = engine.OutBuffer;
  std::uint8_t* const ring = engine.Ring;
  int inPos = engine.InPos;
  int inCount = engine.InCount;
  int outPos = engine.OutPos;
  unsigned r = kLZRingStart;

  auto next = [&](unsigned& byte) -> bool {
    if (inPos >= inCount) [[unlikely]] {
      const int got = engine.Reader(engine.InBuffer);
      if (got <= 0) return false;
      inCount = RangeChecked(got, 1, kLZBlockSize, "block reader count");
      inPos = 0;
    }
    byte = in[inPos++];
    return true;
  };
  auto put = [&](std::uint8_t byte) {
    ring[r] = byte;
    r = (r + 1) & (kLZRingSize - 1);
    out[outPos++] = byte;
    if (outPos == kLZBlockSize) [[unlikely]] {
      outPos = 0;
      engine.Writer(out, kLZBlockSize);
    }
  };

  // Bits 8 to 15 of flags count the flag bits still to take: bit 9 is clear once the group has
  // no more than the item under way, bit 8 once a new flag byte is due.
  unsigned flags = 0;
  for (;;) {
    // A whole group (a flag byte and eight references at most) fits in what is left of both
    // blocks: decode it without looking at the edges.
    if ((flags & 0x200u) == 0 && inCount - inPos >= 17 && outPos + 8 * kLZMaxMatch < kLZBlockSize) {
      const unsigned groupFlags = in[inPos++];
      for (unsigned bit = 0; bit < 8; ++bit) {
        if (groupFlags & (1u << bit)) {
          const std::uint8_t byte = in[inPos++];
          ring[r] = byte;
          r = (r + 1) & (kLZRingSize - 1);
          out[outPos++] = byte;
        } else {
          const unsigned b0 = in[inPos];
          const unsigned b1 = in[inPos + 1];
          inPos += 2;
          unsigned position = b0 | ((b1 & 0xF0u) << 4);
          const unsigned length = (b1 & 0x0Fu) + kLZMinMatch;
          // One byte at a time: each byte is in the ring before the next is read from it, so a
          // source just behind r repeats what the reference itself produced.
          for (unsigned k = 0; k < length; ++k) {
            const std::uint8_t byte = ring[position];
            position = (position + 1) & (kLZRingSize - 1);
            ring[r] = byte;
            r = (r + 1) & (kLZRingSize - 1);
            out[outPos++] = byte;
          }
        }
      }
      flags = 0;
      continue;
    }
    // One item with every check, near the edges of the two blocks.
    flags >>= 1;
    if ((flags & 0x100u) == 0) {
      unsigned flagByte;
      if (!next(flagByte)) break;
      flags = flagByte | 0xFF00u;
    }
    unsigned b0;
    if (!next(b0)) break;
    if (flags & 1u) {
      put(static_cast<std::uint8_t>(b0));
      continue;
    }
    unsigned b1;
    if (!next(b1)) break;  // a reference cut in half is dropped
    unsigned position = b0 | ((b1 & 0xF0u) << 4);
    const unsigned length = (b1 & 0x0Fu) + kLZMinMatch;
    for (unsigned k = 0; k < length; ++k) {
      put(ring[position]);
      position = (position + 1) & (kLZRingSize - 1);
    }
  }
  engine.InPos = inPos;
  engine.InCount = inCount;
  engine.OutPos = 0;
  engine.Writer(out, outPos);
}
