/*
 * Converts between the raw trailer bytes and the record, field by field, with both directions
 * sharing the offsets in trailer_layout. Reading cuts an overlong text to its field, while writing
 * refuses one. Parsing works on the context's raw bytes, which must have been filled before.
 */
#include "payload/trailer_codec.h"

#include <algorithm>

#include "state/flash_context.h"
#include "platform/exceptions.h"

namespace {

using Raw = std::span<const std::uint8_t, TrailerLength>;

// b0 + 256*b1 + 65536*b2 + 16777216*b3 in checked signed 32-bit arithmetic.
std::int32_t ReadLength(Raw raw, std::size_t offset) {
  std::int32_t value = 0;
  std::int32_t weight = 1;
  for (std::size_t i = 0; i < 4; ++i) {
    std::int32_t term = 0;
    // A last byte of 128 gives 2147483648, one more than the type holds. With 127 the largest
    // total is exactly 2147483647.
    if (__builtin_mul_overflow(static_cast<std::int32_t>(raw[offset + i]), weight, &term)) throw EIntOverflow();
    value = CheckedAdd32(value, term);
    // The weight stops at 16777216; a further step would overflow the signed type.
    if (i < 3) weight *= 256;
  }
  return value;
}

std::string ReadText(Raw raw, std::size_t offset, std::size_t capacity) {
  // The cut keeps the read inside the field: a length byte of 200 at offset 78 yields 49
  // characters, bytes 79 to 127.
  const std::size_t n = std::min<std::size_t>(raw[offset], capacity);
  return std::string(reinterpret_cast<const char*>(raw.data() + offset + 1), n);
}

void WriteLength(std::array<std::uint8_t, TrailerLength>& out, std::size_t offset, std::int32_t value,
                 const char* what) {
  RangeChecked(value, 0, INT32_MAX, what);
  // Low byte first: 70000 is stored as 112, 17, 1, 0.
  for (std::size_t i = 0; i < 4; ++i) out[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void WriteText(std::array<std::uint8_t, TrailerLength>& out, std::size_t offset, std::size_t capacity,
               const std::string& text, const char* what) {
  // Checked before anything is written, so the size fits its length byte and the copy cannot run
  // into the next field.
  RangeChecked(text.size(), 0, static_cast<long long>(capacity), what);
  out[offset] = static_cast<std::uint8_t>(text.size());
  std::copy(text.begin(), text.end(), out.begin() + static_cast<std::ptrdiff_t>(offset + 1));
}

}  // namespace

PayloadTrailer DecodePayloadTrailer(Raw raw) {
  namespace L = trailer_layout;
  PayloadTrailer t;
  t.BootLength = ReadLength(raw, L::BootLength);
  t.MainLength = ReadLength(raw, L::MainLength);
  t.BootModel = ReadText(raw, L::BootModel, L::ModelCapacity);
  t.MainModel = ReadText(raw, L::MainModel, L::ModelCapacity);
  // A byte such as 2 reads as false and is encoded again as 0, so decoding and encoding need not
  // return the same bytes.
  t.IgnoreModel = raw[L::IgnoreModel] == 1;
  t.BuiltFor = ReadText(raw, L::BuiltFor, L::BuiltForCapacity);
  t.Ati3Response = ReadText(raw, L::Ati3Response, L::Ati3ResponseCapacity);
  t.Language = raw[L::Language];
  for (std::size_t i = 0; i < t.Countries.size(); ++i) t.Countries[i] = raw[L::Countries + i] == 1;
  return t;
}

std::array<std::uint8_t, TrailerLength> EncodePayloadTrailer(const PayloadTrailer& t) {
  namespace L = trailer_layout;
  // Starting from zeros supplies the padding behind short texts and the reserved bytes, which no
  // later line writes.
  std::array<std::uint8_t, TrailerLength> out{};
  WriteLength(out, L::BootLength, t.BootLength, "boot length");
  WriteLength(out, L::MainLength, t.MainLength, "main length");
  WriteText(out, L::BootModel, L::ModelCapacity, t.BootModel, "boot model length");
  WriteText(out, L::MainModel, L::ModelCapacity, t.MainModel, "main model length");
  out[L::IgnoreModel] = t.IgnoreModel ? 1 : 0;
  WriteText(out, L::BuiltFor, L::BuiltForCapacity, t.BuiltFor, "built-for length");
  WriteText(out, L::Ati3Response, L::Ati3ResponseCapacity, t.Ati3Response, "ATI3 response length");
  out[L::Language] = t.Language;
  for (std::size_t i = 0; i < t.Countries.size(); ++i) out[L::Countries + i] = t.Countries[i] ? 1 : 0;
  return out;
}

// When decoding throws, the assignment is not reached and the context keeps its previous trailer.
void ParsePayloadTrailer(FlashContext& ctx) { ctx.Trailer = DecodePayloadTrailer(ctx.RawTrailer); }
