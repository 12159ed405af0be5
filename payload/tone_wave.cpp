/*
 * Builds the whole file in memory in one pass: the header first, then one unsigned byte per
 * sample. The header announces its sizes before any sample exists, so the loop has to emit exactly
 * that many bytes.
 */
#include "payload/tone_wave.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string_view>

#include "payload/payload_layout.h"

namespace {

constexpr std::uint32_t SampleRate = 11000;
// Must equal the bytes written ahead of the first sample; a header field added without raising it
// makes the file longer than SoundLength.
constexpr std::uint32_t HeaderSize = 44;

void Put(std::vector<std::uint8_t>& out, std::string_view tag) { out.insert(out.end(), tag.begin(), tag.end()); }

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void Put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

}  // namespace

std::vector<std::uint8_t> MakeToneWave() {
  const std::uint32_t samples = SoundLength - HeaderSize;
  std::vector<std::uint8_t> out;
  out.reserve(SoundLength);
  Put(out, "RIFF");
  // The RIFF size leaves out the tag and this size field, 8 bytes together.
  Put32(out, SoundLength - 8);
  Put(out, "WAVE");
  Put(out, "fmt ");
  Put32(out, 16);
  Put16(out, 1);  // PCM
  Put16(out, 1);  // mono
  Put32(out, SampleRate);
  Put32(out, SampleRate);  // bytes per second
  Put16(out, 1);           // block align
  Put16(out, 8);           // bits per sample
  Put(out, "data");
  Put32(out, samples);

  // Four notes, high-low-high-low, each faded in and out so the speaker does not click.
  const double notes[] = {880.0, 660.0, 880.0, 660.0};
  const std::uint32_t perNote = samples / 4;
  const std::uint32_t fade = SampleRate / 100;
  for (std::uint32_t i = 0; i < samples; ++i) {
    // The division can leave a remainder, which the last note takes: 27503 samples would give 6875
    // per note, and sample 27500 would yield index 4 without the limit.
    const std::uint32_t note = std::min<std::uint32_t>(i / perNote, 3);
    const std::uint32_t at = i - note * perNote;
    const std::uint32_t length = note == 3 ? samples - 3 * perNote : perNote;
    // Rises from 0 to 1 over 110 samples and falls back to 0 on the note's last sample, so the
    // pitch changes at silence.
    const double edge = std::min({1.0, static_cast<double>(at) / fade, static_cast<double>(length - 1 - at) / fade});
    const double phase = 2.0 * std::numbers::pi * notes[note] * i / SampleRate;
    // Silence is 128 in unsigned 8-bit sound; the swing of 90 keeps values within 38 to 218, so
    // the cast never wraps.
    out.push_back(static_cast<std::uint8_t>(std::lround(128.0 + 90.0 * edge * std::sin(phase))));
  }
  return out;
}
