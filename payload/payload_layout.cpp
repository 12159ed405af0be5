/*
 * Turns the two archive lengths into distances from the file's end, each built on the one behind
 * it.
 */
#include "payload/payload_layout.h"

#include "state/payload_trailer.h"

std::int64_t MemberDistance(PayloadMember member, std::int32_t bootLength, std::int32_t mainLength) {
  // For lengths 1000 and 2000, main starts at 2193, boot at 3193, the sound at 31151.
  const std::int64_t behindMain = static_cast<std::int64_t>(TrailerLength) + mainLength;
  return member == PayloadMember::Main ? behindMain : behindMain + bootLength;
}

std::int32_t MemberLength(PayloadMember member, std::int32_t bootLength, std::int32_t mainLength) {
  return member == PayloadMember::Main ? mainLength : bootLength;
}

std::int64_t SoundDistance(std::int32_t bootLength, std::int32_t mainLength) {
  return MemberDistance(PayloadMember::Boot, bootLength, mainLength) + SoundLength;
}
