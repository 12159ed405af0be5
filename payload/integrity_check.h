#pragma once
// The checks a firmware member passes before it is flashed, as pure functions over bytes. The
// codes are what the event log shows after "Flash data integrity check failed.  Failure code ".
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

enum class IntegrityFailure : int {
  ProgramFileNotOpened = -1,    // the program file cannot be opened
  MemberOutsideFile = -2,       // a negative length, or the member does not lie between the start
                                // of the program file and the trailer
  NotAnArchive = -3,            // the member does not begin with an LZ archive header
  CompressedSizeMismatch = -4,  // the header's compressed size is not the member length - 43
  ExpandedSizeMismatch = -5,    // the expanded file's size is not the header's uncompressed size
  MalformedIntelHex = -6,       // the expanded file is not well-formed Intel HEX, or holds no data
};

// The member lies inside a program file of fileSize bytes, in front of the 193-byte trailer.
// distance is counted back from the end of the file to the member's first byte.
std::optional<IntegrityFailure> CheckMemberPlacement(std::int64_t fileSize, std::int64_t distance,
                                                     std::int64_t length);

// The member starts with a valid archive header whose compressed size accounts for exactly the
// rest of the member. head holds the member's first bytes (up to 43; fewer for a shorter member).
std::optional<IntegrityFailure> CheckMemberHeader(std::span<const std::uint8_t> head, std::int64_t memberLength);

// Well-formed Intel HEX, fed in pieces of any size: records of ':' and hex digits (either case),
// the byte count matching the record's length, the checksum making the record's bytes sum to 0,
// record types 00 to 05, only CR and LF around records, at least one data record that holds a
// byte, and exactly one end-of-file record, with nothing but CR and LF behind it. A file of the
// end record alone would be "flashed" and leave the modem with no code at all.
class IntelHexChecker {
 public:
  void Feed(std::string_view text);
  // True when everything fed so far is a complete, well-formed file.
  bool Finish();
  // After a Finish that returned false: the records were all well-formed, but none held data.
  bool HoldsNoData() const { return !Failed && EndSeen && DataBytes == 0; }

 private:
  bool EndRecord();

  bool Failed = false;
  bool InRecord = false;
  bool EndSeen = false;
  int Digits = 0;       // hex digits of the current record so far
  int HighNibble = 0;
  std::uint8_t Sum = 0;
  int ByteCount = -1;   // the record's first byte, once read
  int RecordType = -1;  // its fourth byte
  std::int64_t DataBytes = 0;  // in the data records so far
};

bool IntelHexCheck(std::string_view text);
