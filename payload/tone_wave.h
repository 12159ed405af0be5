#pragma once
// The sound a packed utility carries when none is given: a RIFF WAVE file of our own making.
#include <cstdint>
#include <vector>

// PCM, one channel, 8 bits, 11000 samples per second; exactly SoundLength bytes: a falling
// two-note alarm with soft edges, about 2.5 seconds.
std::vector<std::uint8_t> MakeToneWave();
