#pragma once
// The MS-DOS date and time of a broken-down local time, and back: the arithmetic both OS rooms
// share once their own call has turned a time into local time.
#include <cstdint>
#include <ctime>

// 1980 to 2107; an earlier time is the earliest MS-DOS date, 1 Jan 1980.
inline std::uint32_t PackDosDateTime(const std::tm& tm) {
  int year = tm.tm_year + 1900;
  if (year < 1980) return (1u << 21) | (1u << 16);
  if (year > 2107) year = 2107;
  const std::uint32_t date = (static_cast<std::uint32_t>(year - 1980) << 9) |
                             (static_cast<std::uint32_t>(tm.tm_mon + 1) << 5) |
                             static_cast<std::uint32_t>(tm.tm_mday);
  const std::uint32_t time = (static_cast<std::uint32_t>(tm.tm_hour) << 11) |
                             (static_cast<std::uint32_t>(tm.tm_min) << 5) |
                             static_cast<std::uint32_t>(tm.tm_sec / 2);
  return (date << 16) | time;
}

inline std::time_t DosDateTimeToTime(std::uint32_t dosDate) {
  std::tm tm{};
  tm.tm_year = static_cast<int>((dosDate >> 25) & 0x7F) + 80;
  tm.tm_mon = static_cast<int>((dosDate >> 21) & 0x0F) - 1;
  tm.tm_mday = static_cast<int>((dosDate >> 16) & 0x1F);
  tm.tm_hour = static_cast<int>((dosDate >> 11) & 0x1F);
  tm.tm_min = static_cast<int>((dosDate >> 5) & 0x3F);
  tm.tm_sec = static_cast<int>(dosDate & 0x1F) * 2;
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}
