// What pelmora-pack is given, from arbitrary bytes split at NUL into fields: settings (language,
// the model switch and which members, the date, then one allowed country per byte, each
// counted from 1), the boot model,
// the main model, the built-for text, the product, the two stored names and the two HEX texts.
// The payload is refused (EPackError) exactly when a text or a name does not fit; otherwise it is
// the pad byte, the sound, the members and a trailer that reads back as given, and each member
// passes the checks a run makes and expands to its HEX text under its stored name.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "lz/lz_archive_header.h"
#include "lz/lz_bytes.h"
#include "payload/integrity_check.h"
#include "payload/payload_builder.h"
#include "payload/payload_layout.h"
#include "payload/trailer_codec.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

enum Field { Settings, BootModel, MainModel, BuiltFor, Product, BootName, MainName, BootHex, MainHex, FieldCount };

const Bytes Base = {'E', 'X', 'E'};

void CheckMember(const Bytes& utility, PayloadMember member, const PayloadTrailer& t, const PackedHex& hex) {
  const std::int64_t distance = MemberDistance(member, t.BootLength, t.MainLength);
  const std::int32_t length = MemberLength(member, t.BootLength, t.MainLength);
  if (CheckMemberPlacement(static_cast<std::int64_t>(utility.size()), distance, length)) std::abort();
  const auto bytes = std::span(utility).subspan(utility.size() - static_cast<std::size_t>(distance),
                                                static_cast<std::size_t>(length));
  if (CheckMemberHeader(bytes.first(std::min<std::size_t>(bytes.size(), kLZHeaderSize)), length)) std::abort();
  LZArchiveHeader header{};
  std::memcpy(&header, bytes.data(), kLZHeaderSize);
  if (header.GetStoredName() != hex.StoredName || header.GetFileDate() != hex.DosDate ||
      header.GetUncompressedSize() != static_cast<std::int32_t>(hex.Text.size())) {
    std::abort();
  }
  if (LZDecodeBytes(bytes.subspan(kLZHeaderSize)) != hex.Text) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> fields(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0 && fields.size() < FieldCount) {
      fields.emplace_back();
    } else {
      fields.back() += static_cast<char>(data[i]);
    }
  }
  fields.resize(FieldCount);
  const std::string& settings = fields[Settings];
  const auto setting = [&](std::size_t i) { return i < settings.size() ? static_cast<std::uint8_t>(settings[i]) : 0; };

  static const Bytes sound(static_cast<std::size_t>(SoundLength), 0x5A);
  PackOptions options;
  options.BaseBytes = Base;
  options.Sound = sound;
  PayloadTrailer& t = options.Trailer;
  // Settings bytes are counted from 1: a NUL would end the field.
  t.Language = static_cast<std::uint8_t>(setting(0) - 1);
  t.IgnoreModel = (setting(1) & 1) != 0;
  for (std::size_t i = 3; i < settings.size(); ++i) {
    if (setting(i) >= 1 && setting(i) <= CountryCount) t.Countries[setting(i) - 1u] = true;
  }
  t.BootModel = fields[BootModel];
  t.MainModel = fields[MainModel];
  t.BuiltFor = fields[BuiltFor];
  t.Ati3Response = fields[Product];
  const auto hexOf = [&](Field name, Field text) {
    return PackedHex{Bytes(fields[text].begin(), fields[text].end()), fields[name], 0x2B08A000u + setting(2)};
  };
  if (setting(1) & 2) options.Boot = hexOf(BootName, BootHex);
  if (setting(1) & 4) options.Main = hexOf(MainName, MainHex);

  const auto nameFits = [](const std::optional<PackedHex>& hex) {
    return !hex || (!hex->StoredName.empty() && hex->StoredName.size() <= kLZStoredNameMax);
  };
  const bool fits = t.BootModel.size() <= 8 && t.MainModel.size() <= 8 && t.BuiltFor.size() <= 50 &&
                    t.Ati3Response.size() <= 49 && nameFits(options.Boot) && nameFits(options.Main);
  Bytes payload;
  try {
    payload = BuildPayload(options);
  } catch (const EPackError&) {
    if (fits) std::abort();
    return 0;
  }
  if (!fits) std::abort();

  Bytes utility = Base;
  utility.insert(utility.end(), payload.begin(), payload.end());
  if (payload.size() < 1 + static_cast<std::size_t>(SoundLength) + TrailerLength || payload[0] != PayloadPadByte ||
      !std::equal(sound.begin(), sound.end(), payload.begin() + 1)) {
    std::abort();
  }
  const PayloadTrailer read = DecodePayloadTrailer(std::span(payload).last<TrailerLength>());
  const PayloadTrailer packed = PackedTrailer(options);
  if (read.BootLength != packed.BootLength || read.MainLength != packed.MainLength ||
      read.BootModel != t.BootModel || read.MainModel != t.MainModel || read.IgnoreModel != t.IgnoreModel ||
      read.BuiltFor != t.BuiltFor || read.Ati3Response != t.Ati3Response || read.Language != t.Language ||
      read.Countries != t.Countries) {
    std::abort();
  }
  if (payload.size() != 1 + static_cast<std::size_t>(SoundLength) + static_cast<std::size_t>(read.BootLength) +
                            static_cast<std::size_t>(read.MainLength) + TrailerLength) {
    std::abort();
  }
  if (options.Boot) {
    CheckMember(utility, PayloadMember::Boot, read, *options.Boot);
  } else if (read.BootLength != 0) {
    std::abort();
  }
  if (options.Main) {
    CheckMember(utility, PayloadMember::Main, read, *options.Main);
  } else if (read.MainLength != 0) {
    std::abort();
  }
  return 0;
}
