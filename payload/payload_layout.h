#pragma once
// Where the members of the appended payload lie. Everything is counted back from the end of the
// program file: the image in front of the payload is never parsed.
#include <cstddef>
#include <cstdint>

enum class PayloadMember { Boot, Main };

inline constexpr std::int32_t SoundLength = 27958;
inline constexpr std::size_t CopyBlockSize = 2048;
// The byte the shipped utilities carry between the image and the sound; nothing reads it.
inline constexpr std::uint8_t PayloadPadByte = 0xA1;

// Distance from the end of the file to the member's first byte. 64-bit, so no pair of trailer
// lengths can wrap it.
std::int64_t MemberDistance(PayloadMember member, std::int32_t bootLength, std::int32_t mainLength);
std::int32_t MemberLength(PayloadMember member, std::int32_t bootLength, std::int32_t mainLength);
std::int64_t SoundDistance(std::int32_t bootLength, std::int32_t mainLength);
