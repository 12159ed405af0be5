#include "payload/integrity_check.h"

#include <array>
#include <climits>
#include <cstring>

#include "lz/lz_archive_header.h"
#include "state/payload_trailer.h"

std::optional<IntegrityFailure> CheckMemberPlacement(std::int64_t fileSize, std::int64_t distance,
                                                     std::int64_t length) {
  const auto trailer = static_cast<std::int64_t>(TrailerLength);
  // Compared so that no pair of 64-bit values can wrap: distance - trailer cannot once distance >= trailer.
  if (length < 0 || distance > fileSize || distance < trailer || distance - trailer < length) {
    return IntegrityFailure::MemberOutsideFile;
  }
  return std::nullopt;
}

std::optional<IntegrityFailure> CheckMemberHeader(std::span<const std::uint8_t> head, std::int64_t memberLength) {
  if (head.size() < kLZHeaderSize || memberLength < static_cast<std::int64_t>(kLZHeaderSize)) {
    return IntegrityFailure::NotAnArchive;
  }
  LZArchiveHeader header;
  std::memcpy(&header, head.data(), kLZHeaderSize);
  if (!IsLZArchiveHeader(header)) return IntegrityFailure::NotAnArchive;
  if (header.GetCompressedSize() != memberLength - static_cast<std::int64_t>(kLZHeaderSize)) {
    return IntegrityFailure::CompressedSizeMismatch;
  }
  return std::nullopt;
}

namespace {

// Each character's value as a hex digit, -1 for any other.
constexpr std::array<std::int8_t, 256> HexValues = [] {
  std::array<std::int8_t, 256> values{};
  values.fill(-1);
  for (int c = '0'; c <= '9'; ++c) values[c] = static_cast<std::int8_t>(c - '0');
  for (int c = 'A'; c <= 'F'; ++c) values[c] = static_cast<std::int8_t>(c - 'A' + 10);
  for (int c = 'a'; c <= 'f'; ++c) values[c] = static_cast<std::int8_t>(c - 'a' + 10);
  return values;
}();

// Byte count, two address bytes, type, checksum.
constexpr int RecordOverhead = 5;

}  // namespace

void IntelHexChecker::Feed(std::string_view text) {
  if (Failed) return;
  // Every file's whole text passes here: the state is kept in locals while it is read, since a
  // store to a member could change the text for all the compiler knows.
  bool inRecord = InRecord;
  int digits = Digits;
  int highNibble = HighNibble;
  std::uint8_t sum = Sum;
  int byteCount = ByteCount;
  int recordType = RecordType;
  bool failed = false;
  // The byte index at which a record has more bytes than it announced; none before its count.
  int limit = byteCount >= 0 ? byteCount + RecordOverhead : INT_MAX;
  for (const char c : text) {
    const int v = HexValues[static_cast<unsigned char>(c)];
    if (v >= 0 && inRecord) {
      if (digits % 2 == 0) {
        highNibble = v;
        ++digits;
        continue;
      }
      const auto byte = static_cast<std::uint8_t>(highNibble * 16 + v);
      const int index = digits / 2;
      ++digits;
      if (index == 0) {
        byteCount = byte;
        limit = byte + RecordOverhead;
      } else if (index >= limit) {
        failed = true;  // more bytes than the record announces
        break;
      } else if (index == 3) {
        recordType = byte;
      }
      sum = static_cast<std::uint8_t>(sum + byte);
      continue;
    }
    if (c == '\r' || c == '\n') {
      if (inRecord) {
        InRecord = inRecord;
        Digits = digits;
        Sum = sum;
        ByteCount = byteCount;
        RecordType = recordType;
        if (!EndRecord()) {
          failed = true;
          break;
        }
        inRecord = false;
      }
      continue;
    }
    // Only CR and LF may stand between records, and nothing but them behind the last one; within
    // a record only hex digits.
    if (inRecord || c != ':' || EndSeen) {
      failed = true;
      break;
    }
    inRecord = true;
    digits = 0;
    sum = 0;
    byteCount = -1;
    recordType = -1;
    limit = INT_MAX;
  }
  Failed = failed;
  InRecord = inRecord;
  Digits = digits;
  HighNibble = highNibble;
  Sum = sum;
  ByteCount = byteCount;
  RecordType = recordType;
}

bool IntelHexChecker::EndRecord() {
  InRecord = false;
  if (ByteCount < 0 || Digits != 2 * (ByteCount + RecordOverhead)) return false;
  if (Sum != 0 || RecordType > 5) return false;
  if (RecordType == 0) DataBytes += ByteCount;
  if (RecordType == 1) EndSeen = true;
  return true;
}

bool IntelHexChecker::Finish() {
  if (!Failed && InRecord && !EndRecord()) Failed = true;
  return !Failed && EndSeen && DataBytes > 0;
}

bool IntelHexCheck(std::string_view text) {
  IntelHexChecker checker;
  checker.Feed(text);
  return checker.Finish();
}
