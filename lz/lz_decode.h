#pragma once
// The LZSS engine that expands an archive's stream: a 4096-byte ring of recent output, flag bytes
// read from bit 0 up (1 = literal), references of a 12-bit absolute ring position and a length of
// 3 to 18. It meets its input and output only through 32000-byte blocks.
#include <cstdint>
#include <functional>

inline constexpr int kLZRingSize = 4096;
inline constexpr int kLZMaxMatch = 18;
inline constexpr int kLZMinMatch = 3;
// The ring position of the first output byte.
inline constexpr int kLZRingStart = kLZRingSize - kLZMaxMatch;
inline constexpr int kLZBlockSize = 32000;

// Fills the buffer with up to kLZBlockSize bytes and returns how many; 0 ends the input.
using LZBlockReader = std::function<int(std::uint8_t* buffer)>;
// Writes count bytes of the buffer.
using LZBlockWriter = std::function<void(const std::uint8_t* buffer, int count)>;

// Everything one run of the engine works on. The owner provides the three blocks and prepares
// them: InPos = InCount = kLZBlockSize (the first byte fetches a block), OutPos = 0, and the ring
// zeroed.
struct LZEngine {
  std::uint8_t* InBuffer = nullptr;   // kLZBlockSize bytes
  std::uint8_t* OutBuffer = nullptr;  // kLZBlockSize bytes
  std::uint8_t* Ring = nullptr;       // kLZRingSize bytes
  int InPos = kLZBlockSize;
  int InCount = kLZBlockSize;
  int OutPos = 0;
  LZBlockReader Reader;
  LZBlockWriter Writer;
};

// Expands the whole stream the reader delivers. There is no end marker: a stream cut inside a
// reference simply ends before it. The writer hears every full block and then, once, whatever is
// left (also when that is nothing). Errors of the reader and writer pass through.
void LZDecode(LZEngine& engine);
