#include "payload/integrity_check.h"

#include <array>
#include <climits>
#include <cstring>

#include "lz/lz_archive_header.h"
#include "state/payload_trailer.h"

std::optional<IntegrityFailure> CheckMemberPlacement(std::int64_t fileSize, std::int64_t distance,
                                                     std::int64_t length) {
  // With the 193-byte trailer, a member of 100 bytes needs a distance of at least 293; at 292 its
  // last byte would fall into the trailer.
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
  // A member of 1043 bytes must announce 1000 compressed bytes.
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
  std::int64_t line = Line;
  Fault fault = Fault::None;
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
        fault = Fault::TooLong;  // more bytes than the record announces
        break;
      } else if (index == 3) {
        recordType = byte;
      }
      sum = static_cast<std::uint8_t>(sum + byte);
      continue;
    }
    if (c == '\r' || c == '\n') {
      if (inRecord) {
        Digits = digits;
        Sum = sum;
        ByteCount = byteCount;
        RecordType = recordType;
        Line = line;
        inRecord = false;
        if (!EndRecord()) break;  // it has said what was wrong
      }
      if (c == '\n') ++line;
      continue;
    }
    // Only CR and LF may stand between records, and nothing but them behind the last one; within
    // a record only hex digits.
    if (inRecord) {
      fault = Fault::NotHexDigit;
      break;
    }
    if (c != ':') {
      fault = Fault::NotARecord;
      break;
    }
    if (EndSeen) {
      fault = Fault::AfterEnd;
      break;
    }
    inRecord = true;
    digits = 0;
    sum = 0;
    byteCount = -1;
    recordType = -1;
    limit = INT_MAX;
  }
  InRecord = inRecord;
  Digits = digits;
  HighNibble = highNibble;
  Sum = sum;
  ByteCount = byteCount;
  RecordType = recordType;
  Line = line;
  if (fault != Fault::None) Fail(fault);
}

bool IntelHexChecker::EndRecord() {
  InRecord = false;
  if (ByteCount < 0 || Digits < 2 * (ByteCount + RecordOverhead)) {
    Fail(Fault::TooShort);
    return false;
  }
  if (Digits != 2 * (ByteCount + RecordOverhead)) {
    Fail(Fault::TooLong);  // half a byte more than announced
    return false;
  }
  if (Sum != 0) {
    Fail(Fault::Checksum);
    return false;
  }
  if (RecordType > 5) {
    Fail(Fault::RecordType);
    return false;
  }
  if (RecordType == 0) DataBytes += ByteCount;
  if (RecordType == 1) EndSeen = true;
  return true;
}

bool IntelHexChecker::Finish() {
  if (!Failed && InRecord && !EndRecord()) return false;
  if (Failed) return false;
  if (!EndSeen) {
    Fail(Fault::NoEnd);
    return false;
  }
  if (DataBytes == 0) {
    Fail(Fault::NoData);
    return false;
  }
  return true;
}

const char* IntelHexFaultText(IntelHexChecker::Fault fault) {
  using Fault = IntelHexChecker::Fault;
  switch (fault) {
    case Fault::None: return "nothing is wrong";
    case Fault::NotARecord: return "the line does not begin with ':'";
    case Fault::AfterEnd: return "a record follows the end-of-file record";
    case Fault::NotHexDigit: return "a character is no hex digit";
    case Fault::TooLong: return "the line is longer than its byte count says";
    case Fault::TooShort: return "the line is shorter than its byte count says";
    case Fault::Checksum: return "the checksum does not match";
    case Fault::RecordType: return "the record type is not 00 to 05";
    case Fault::NoEnd: return "the file ends without an end-of-file record";
    case Fault::NoData: return "no record holds data";
  }
  return "?";
}

bool IntelHexCheck(std::string_view text) {
  IntelHexChecker checker;
  checker.Feed(text);
  return checker.Finish();
}
