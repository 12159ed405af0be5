#pragma once
// The compression of whole 64-byte blocks into a SHA-256 state, in portable C++ and with the
// processor's SHA instructions where it has them; Sha256 picks the fastest this machine runs.
#include <cstddef>
#include <cstdint>

using Sha256Blocks = void (*)(std::uint32_t* state, const std::uint8_t* data, std::size_t blocks);

void Sha256BlocksPortable(std::uint32_t* state, const std::uint8_t* data, std::size_t blocks);
// Null where the processor (or the compiler) has no SHA instructions.
Sha256Blocks Sha256BlocksHardware();
