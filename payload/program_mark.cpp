#include "payload/program_mark.h"

#include <algorithm>
#include <cstring>

namespace {

bool IsElf(std::span<const std::uint8_t> image) {
  return image.size() >= 4 && std::memcmp(image.data(), "\x7F" "ELF", 4) == 0;
}

// "MZ", and at the offset the DOS header's last field gives, "PE\0\0".
bool IsPortableExecutable(std::span<const std::uint8_t> image) {
  if (image.size() < 0x40 || image[0] != 'M' || image[1] != 'Z') return false;
  const std::uint32_t at = image[0x3C] | image[0x3D] << 8 | image[0x3E] << 16 | static_cast<std::uint32_t>(image[0x3F]) << 24;
  return at <= image.size() - 4 && std::memcmp(image.data() + at, "PE\0\0", 4) == 0;
}

}  // namespace

ImageKind ProgramImageKind(std::span<const std::uint8_t> image) {
  if (!IsElf(image) && !IsPortableExecutable(image)) return ImageKind::NotAProgram;
  const std::size_t headLength = sizeof ProgramMarkHead - 1;
  const auto* head = reinterpret_cast<const std::uint8_t*>(ProgramMarkHead);
  const auto* tail = reinterpret_cast<const std::uint8_t*>(ProgramMarkTail);
  for (auto at = image.begin();;) {
    at = std::search(at, image.end(), head, head + headLength);
    if (at == image.end()) return ImageKind::OtherProgram;
    at += static_cast<std::ptrdiff_t>(headLength);
    const std::size_t tailLength = sizeof ProgramMarkTail - 1;
    if (static_cast<std::size_t>(image.end() - at) >= tailLength && std::equal(tail, tail + tailLength, at)) {
      return ImageKind::PelmoraFlash;
    }
  }
}
