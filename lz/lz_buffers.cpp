/*
 * Obtains and frees the three blocks together and lends them to an engine as raw pointers, which
 * dangle once the blocks are released or their owner is destroyed.
 */
#include "lz/lz_buffers.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/exceptions.h"

bool LZBuffers::Obtain() {
  if (Held()) return true;
  // The blocks are filled before they are read: obtaining them leaves their bytes as they come.
  InBlock.reset(new (std::nothrow) std::uint8_t[kLZBlockSize]);
  OutBlock.reset(new (std::nothrow) std::uint8_t[kLZBlockSize]);
  WorkArea.reset(new (std::nothrow) std::uint8_t[kLZWorkAreaSize]);
  if (!InBlock || !OutBlock || !WorkArea) {
    // Giving back the blocks that were obtained keeps Held() truthful, since it looks at InBlock
    // alone.
    Release();
    return false;
  }
  return true;
}

void LZBuffers::Release() {
  InBlock.reset();
  OutBlock.reset();
  WorkArea.reset();
}

void LZBuffers::Prime(LZEngine& engine, std::span<const std::uint8_t> initialRing) {
  if (!initialRing.empty()) RangeChecked(initialRing.size(), kLZRingSize, kLZRingSize, "initial ring size");
  if (!Obtain()) throw std::bad_alloc();
  engine.InBuffer = InBlock.get();
  engine.OutBuffer = OutBlock.get();
  engine.Ring = WorkArea.get();
  // A position equal to the count marks the input block as used up, so its unfilled bytes are not
  // taken as data.
  engine.InPos = kLZBlockSize;
  engine.InCount = kLZBlockSize;
  engine.OutPos = 0;
  if (initialRing.empty()) {
    std::memset(engine.Ring, 0, kLZRingSize);
  } else {
    std::copy(initialRing.begin(), initialRing.end(), engine.Ring);
  }
}
