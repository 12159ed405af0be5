#include "payload/payload_presence.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "messages/file_kinds.h"
#include "messages/own_text.h"
#include "messages/text_encoding.h"
#include "payload/payload_layout.h"
#include "payload/trailer_codec.h"
#include "platform/file_system.h"
#include "state/payload_trailer.h"

namespace {

// Each byte is widened before the shift; as a promoted int, a top byte from 0x80 up would run into
// the sign bit.
std::uint32_t LittleEndian32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Bytes 4 to 7 hold the RIFF size and are not compared.
bool IsWaveHead(const std::array<std::uint8_t, 12>& head) {
  return std::memcmp(head.data(), "RIFF", 4) == 0 && std::memcmp(head.data() + 8, "WAVE", 4) == 0;
}

// Laid out as a packer writes a trailer: text lengths within their fields, flags 0 or 1, the
// reserved bytes zero. Random bytes at the end of a bare program are almost never all of that.
bool LooksWritten(const std::array<std::uint8_t, TrailerLength>& t) {
  using namespace trailer_layout;
  // The first byte of each text field is its length.
  if (t[BootModel] > ModelCapacity || t[MainModel] > ModelCapacity || t[BuiltFor] > BuiltForCapacity ||
      t[Ati3Response] > Ati3ResponseCapacity || t[IgnoreModel] > 1) {
    return false;
  }
  for (std::size_t i = Reserved; i < Language; ++i) {
    if (t[i] != 0) return false;
  }
  for (std::size_t i = Countries; i < TrailerLength; ++i) {
    if (t[i] > 1) return false;
  }
  return true;
}

}  // namespace

std::string NoFirmwareText(const std::string& path, bool firmwareGiven) {
  // "Damaged or cut short" would send the user looking for a better copy of what is no file at all.
  if (const std::string kind = NonRegularFileKind(path); !kind.empty()) {
    return Fill(Cp1252ToUtf8(Tr("{1} is not a regular file ({2}) and carries no firmware. Give a flash utility "
                                "built for your modem with --firmware FILE.")),
                {path, SpokenFileKind(kind)});
  }
  if (firmwareGiven) {
    return Fill(Cp1252ToUtf8(Tr("{1} carries no firmware (or its firmware is damaged or cut short). Give a flash "
                                "utility built for your modem with --firmware FILE.")),
                {path});
  }
  return Cp1252ToUtf8(Tr("This copy of pelmora-flash carries no firmware (or its firmware is damaged or cut short). "
                         "Use a flash utility built for your modem, or give one with --firmware FILE."));
}

bool CarriesPayload(const std::string& path) {
  try {
    File file = File::OpenRead(path);
    const std::int64_t size = file.Size();
    if (size < static_cast<std::int64_t>(TrailerLength)) return false;
    std::array<std::uint8_t, TrailerLength> trailer{};
    file.SeekFromEnd(static_cast<std::int64_t>(TrailerLength));
    if (file.Read(trailer.data(), trailer.size()) != trailer.size()) return false;
    const std::uint32_t boot = LittleEndian32(trailer.data() + trailer_layout::BootLength);
    const std::uint32_t main = LittleEndian32(trailer.data() + trailer_layout::MainLength);
    // A length with its top bit set, such as 0x80000000, gives no usable sound position, so the
    // trailer's form alone decides.
    if (boot > INT32_MAX || main > INT32_MAX) return LooksWritten(trailer);
    const std::int64_t soundAt = SoundDistance(static_cast<std::int32_t>(boot), static_cast<std::int32_t>(main));
    // Even with both lengths 0 the sound starts 28151 bytes before the end, so a shorter file is
    // refused here, before the seek.
    if (soundAt > size) return false;
    std::array<std::uint8_t, 12> head{};
    file.SeekFromEnd(soundAt);
    if (file.Read(head.data(), head.size()) != head.size()) return false;
    return IsWaveHead(head);
  } catch (const EInOutError&) {
    return false;
  }
}
