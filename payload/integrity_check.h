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
  // The first thing wrong with a file that is not well-formed.
  enum class Fault {
    None,
    NotARecord,    // a line that does not begin with ':'
    AfterEnd,      // a record behind the end-of-file record
    NotHexDigit,   // a character in a record that is no hex digit
    TooLong,       // more bytes than the record's byte count announces
    TooShort,      // fewer bytes than that (or no whole byte count at all)
    Checksum,      // the record's bytes do not sum to 0
    RecordType,    // a type beyond 05
    NoEnd,         // the file ends without an end-of-file record
    NoData,        // well-formed records, none of which holds a byte of data
  };

  void Feed(std::string_view text);
  // True when everything fed so far is a complete, well-formed file.
  bool Finish();
  // After a Finish that returned false: the records were all well-formed, but none held data.
  bool HoldsNoData() const { return Found == Fault::NoData; }
  // After a Finish that returned false: what was wrong, and on which line (from 1; the line past
  // the last for NoEnd and NoData).
  Fault FaultFound() const { return Found; }
  std::int64_t FaultLine() const { return Line; }

 private:
  bool EndRecord();
  void Fail(Fault fault) {
    Failed = true;
    Found = fault;
  }

  Fault Found = Fault::None;
  std::int64_t Line = 1;  // the line being read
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

// What is wrong, in words: "the checksum does not match".
const char* IntelHexFaultText(IntelHexChecker::Fault fault);
