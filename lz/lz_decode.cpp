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

  // The high byte counts the flag bits still to take; once it is used up a new flag byte is due.
  unsigned flags = 0;
  for (;;) {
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
    // One byte at a time: each byte is in the ring before the next is read from it, so a source
    // just behind r repeats what the reference itself produced.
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
