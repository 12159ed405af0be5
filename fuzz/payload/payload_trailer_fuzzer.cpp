// Any 193 bytes: the trailer decodes or raises EIntOverflow, the dump never reads outside the
// record, and a decoded record encodes back to bytes that decode to the same record.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "payload/trailer_codec.h"
#include "payload/trailer_dump.h"
#include "platform/exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::array<std::uint8_t, TrailerLength> raw{};
  std::memcpy(raw.data(), data, std::min(size, raw.size()));
  PayloadTrailer trailer;
  try {
    trailer = DecodePayloadTrailer(raw);
  } catch (const EIntOverflow&) {
    return 0;
  }
  if (TrailerDumpLines(trailer).size() != 9) __builtin_trap();
  const PayloadTrailer again = DecodePayloadTrailer(EncodePayloadTrailer(trailer));
  if (again.BootLength != trailer.BootLength || again.MainLength != trailer.MainLength ||
      again.BootModel != trailer.BootModel || again.MainModel != trailer.MainModel ||
      again.IgnoreModel != trailer.IgnoreModel || again.BuiltFor != trailer.BuiltFor ||
      again.Ati3Response != trailer.Ati3Response || again.Language != trailer.Language ||
      again.Countries != trailer.Countries) {
    __builtin_trap();
  }
  return 0;
}
