#pragma once
// Telling a build of pelmora-flash from any other file: every build carries the mark in its image,
// and pelmora-pack takes no --base without it. The mark is written as two halves that the program
// joins at compile time; the packer looks for the halves side by side, so that it does not carry
// the whole mark itself and cannot be taken for the program.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

inline constexpr char ProgramMarkHead[] = "pelmora-flash image:";
inline constexpr char ProgramMarkTail[] = "the program a utility is packed from";

inline constexpr std::size_t ProgramMarkLength = sizeof ProgramMarkHead - 1 + sizeof ProgramMarkTail - 1;

// The whole mark, as the program carries it (no terminating zero).
constexpr std::array<char, ProgramMarkLength> JoinedProgramMark() {
  std::array<char, ProgramMarkLength> mark{};
  std::size_t at = 0;
  for (std::size_t i = 0; i + 1 < sizeof ProgramMarkHead; ++i) mark[at++] = ProgramMarkHead[i];
  for (std::size_t i = 0; i + 1 < sizeof ProgramMarkTail; ++i) mark[at++] = ProgramMarkTail[i];
  return mark;
}

enum class ImageKind { NotAProgram, OtherProgram, PelmoraFlash };

// What image is: no executable of Linux (ELF) or Windows (PE) at all, another program, or a build
// of pelmora-flash (an executable carrying the mark).
ImageKind ProgramImageKind(std::span<const std::uint8_t> image);
