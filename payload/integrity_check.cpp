#include "payload/integrity_check.h"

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

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Byte count, two address bytes, type, checksum.
constexpr int RecordOverhead = 5;

}  // namespace

void IntelHexChecker::Feed(std::string_view text) {
  for (const char c : text) {
    if (Failed) return;
    if (c == '\r' || c == '\n') {
      if (InRecord && !EndRecord()) return;
      if (c == '\n') ++Line;
      continue;
    }
    if (!InRecord) {
      // Only CR and LF may stand between records, and nothing but them behind the last one.
      if (c != ':') return Fail(Fault::NotARecord);
      if (EndSeen) return Fail(Fault::AfterEnd);
      InRecord = true;
      Digits = 0;
      Sum = 0;
      ByteCount = -1;
      RecordType = -1;
      continue;
    }
    const int v = HexValue(c);
    if (v < 0) return Fail(Fault::NotHexDigit);
    if (Digits % 2 == 0) {
      HighNibble = v;
    } else {
      const auto byte = static_cast<std::uint8_t>(HighNibble * 16 + v);
      const int index = Digits / 2;
      if (index == 0) ByteCount = byte;
      if (index == 3) RecordType = byte;
      if (ByteCount >= 0 && index >= ByteCount + RecordOverhead) return Fail(Fault::TooLong);
      Sum = static_cast<std::uint8_t>(Sum + byte);
    }
    ++Digits;
  }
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
