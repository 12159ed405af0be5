#pragma once
// The 193-byte trailer on disk and the PayloadTrailer record. Integers are little-endian; a text
// field is a length byte and a fixed number of character bytes; a flag is true only when it is 1.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "state/payload_trailer.h"

struct FlashContext;

namespace trailer_layout {
inline constexpr std::size_t BootLength = 0;
inline constexpr std::size_t MainLength = 4;
inline constexpr std::size_t BootModel = 8;      // length byte, 8 characters
inline constexpr std::size_t MainModel = 17;     // length byte, 8 characters
inline constexpr std::size_t IgnoreModel = 26;
inline constexpr std::size_t BuiltFor = 27;      // length byte, 50 characters
inline constexpr std::size_t Ati3Response = 78;  // length byte, 50 characters of which 49 are used
inline constexpr std::size_t Reserved = 129;     // 13 bytes, never read
inline constexpr std::size_t Language = 142;
inline constexpr std::size_t Countries = 143;    // one flag per country

inline constexpr std::size_t ModelCapacity = 8;
inline constexpr std::size_t BuiltForCapacity = 50;
inline constexpr std::size_t Ati3ResponseCapacity = 49;
}  // namespace trailer_layout

static_assert(trailer_layout::Countries + CountryCount == TrailerLength);
static_assert(trailer_layout::Reserved + 13 == trailer_layout::Language);

// Decodes the bytes. A length whose last byte is 128 or more does not fit signed 32-bit:
// EIntOverflow. A text length byte beyond its field's capacity is cut to the capacity, so nothing
// outside the field's own bytes is ever taken.
PayloadTrailer DecodePayloadTrailer(std::span<const std::uint8_t, TrailerLength> raw);

// The bytes for a record: flags as 0 or 1, zero behind every text and in the reserved bytes.
// ERangeError for a negative length or a text longer than its field.
std::array<std::uint8_t, TrailerLength> EncodePayloadTrailer(const PayloadTrailer& trailer);

// ctx.Trailer from ctx.RawTrailer.
void ParsePayloadTrailer(FlashContext& ctx);
