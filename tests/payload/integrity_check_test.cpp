// The pure checks behind "Flash data integrity check": placement, archive header, Intel HEX.
#include "payload/integrity_check.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "lz/lz_archive_header.h"
#include "lz/lz_bytes.h"

namespace {

const std::string GoodHex =
    ":10010000214601360121470136007EFE09D2190140\r\n"
    ":100110002146017E17C20001FF5F16002148011928\r\n"
    ":020000040800F2\r\n"
    ":00000001FF\r\n";

struct HexCase {
  const char* Name;
  std::string Text;
  bool WellFormed;
};

void PrintTo(const HexCase& c, std::ostream* os) { *os << c.Name; }

const HexCase HexCases[] = {
    {"Good", GoodHex, true},
    {"LfOnly", ":0100000041BE\n:00000001FF\n", true},
    {"NoNewlineAtEnd", ":0100000041BE\n:00000001FF", true},
    {"LowerCaseDigits", ":0100000041be\n:00000001ff\n", true},
    {"BlankLinesAround", "\r\n\r\n:0100000041BE\r\n\r\n:00000001FF\r\n\r\n\n", true},
    {"AllRecordTypes", ":0100000041BE\n:020000021000EC\n:0400000300003800C1\n:020000040800F2\n"
                       ":04000005000000CD2A\n:00000001FF\n", true},
    {"Empty", "", false},
    {"OnlyNewlines", "\r\n\r\n", false},
    {"NoEndRecord", ":0100000041BE\r\n", false},
    {"TwoEndRecords", ":00000001FF\r\n:00000001FF\r\n", false},
    {"RecordBehindEnd", ":00000001FF\r\n:0100000041BE\r\n", false},
    {"TextBehindEnd", ":00000001FF\r\nxyz", false},
    {"CtrlZBehindEnd", ":00000001FF\r\n\x1A", false},
    {"SpaceBetweenRecords", ":0100000041BE\r\n :00000001FF\r\n", false},
    {"TrailingSpaceInRecord", ":0100000041BE \r\n:00000001FF\r\n", false},
    {"MissingColon", "0100000041BE\r\n:00000001FF\r\n", false},
    {"BadChecksum", ":0100000041BF\r\n:00000001FF\r\n", false},
    {"BadEndChecksum", ":00000001FE\r\n", false},
    {"NotHex", ":01000000G1BE\r\n:00000001FF\r\n", false},
    {"OddDigitCount", ":0100000041BE0\r\n:00000001FF\r\n", false},
    {"OneByteTooMany", ":0100000041427C\r\n:00000001FF\r\n", false},
    {"OneByteTooFew", ":0200000041BD\r\n:00000001FF\r\n", false},
    {"ColonAlone", ":\r\n:00000001FF\r\n", false},
    {"RecordType06", ":00000006FA\r\n:00000001FF\r\n", false},
    {"CutInsideRecord", ":0100000041BE\r\n:000000", false},
    // Well-formed, but no firmware: nothing that would be written into the modem's flash.
    {"EndRecordAlone", ":00000001FF\r\n", false},
    {"AddressRecordsAndEndOnly", ":020000040800F2\r\n:0400000300003800C1\r\n:00000001FF\r\n", false},
    {"EmptyDataRecordOnly", ":0000000000\r\n:00000001FF\r\n", false},
};

class IntelHex : public testing::TestWithParam<HexCase> {};

TEST_P(IntelHex, WholeAndInEveryTwoWaySplit) {
  const HexCase& c = GetParam();
  EXPECT_EQ(IntelHexCheck(c.Text), c.WellFormed);
  // The check streams: where the text is cut between two Feed calls must not matter.
  for (std::size_t cut = 0; cut <= c.Text.size(); ++cut) {
    IntelHexChecker checker;
    checker.Feed(std::string_view(c.Text).substr(0, cut));
    checker.Feed(std::string_view(c.Text).substr(cut));
    EXPECT_EQ(checker.Finish(), c.WellFormed) << "cut at " << cut;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, IntelHex, testing::ValuesIn(HexCases),
                         [](const testing::TestParamInfo<HexCase>& info) { return info.param.Name; });

// The packer names an empty firmware as such instead of calling it malformed.
TEST(IntelHex, AFileWithoutDataIsToldFromAMalformedOne) {
  struct Case {
    const char* Text;
    bool HoldsNoData;
  };
  const Case cases[] = {
      {":00000001FF\r\n", true},
      {":020000040800F2\r\n:0000000000\r\n:00000001FF\n", true},
      {":0100000041BE\r\n:00000001FF\r\n", false},  // good: Finish is true
      {":00000001FE\r\n", false},                    // a bad checksum is malformed, empty or not
      {"", false},
      {":00000001FF\r\n:00000001FF\r\n", false},
  };
  for (const Case& c : cases) {
    IntelHexChecker checker;
    checker.Feed(c.Text);
    const bool good = checker.Finish();
    EXPECT_EQ(checker.HoldsNoData(), c.HoldsNoData) << c.Text;
    if (c.HoldsNoData) {
      EXPECT_FALSE(good) << c.Text;
    }
  }
}

TEST(IntelHex, EveryByteOfAGoodFileMatters) {
  // Changing any one character of a good file must be noticed.
  for (std::size_t i = 0; i < GoodHex.size(); ++i) {
    std::string damaged = GoodHex;
    damaged[i] = damaged[i] == '0' ? '1' : '0';
    EXPECT_FALSE(IntelHexCheck(damaged)) << "changed at " << i;
  }
}

TEST(CheckMemberPlacement, MemberMustLieBetweenStartAndTrailer) {
  struct Case {
    std::int64_t FileSize, Distance, Length;
    bool Inside;
  };
  const Case cases[] = {
      {1000, 293, 100, true},    // ends right at the trailer
      {1000, 1000, 807, true},   // starts at the first byte
      {1000, 1001, 100, false},  // starts in front of the file
      {1000, 292, 100, false},   // reaches into the trailer
      {1000, 193, 0, true},      // empty, in front of the trailer
      {1000, 293, -1, false},    // negative length
      {100, 293, 100, false},    // file smaller than the payload
      {1000, INT64_MIN + 5, INT64_MAX, false},  // far in front: distance - length would wrap
      {-1085231739913405573, -1085231739913405573, 8930902978700833008, false},
      {INT64_MAX, INT64_MAX, INT64_MAX - 193, true},  // the largest member there can be
      {INT64_MAX, INT64_MAX, INT64_MAX - 192, false},
      {3000000000LL, 2147483647LL + 194, 2147483647LL, true},  // large values do not wrap
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CheckMemberPlacement(c.FileSize, c.Distance, c.Length).has_value(), !c.Inside)
        << c.FileSize << " " << c.Distance << " " << c.Length;
    if (!c.Inside) {
      EXPECT_EQ(CheckMemberPlacement(c.FileSize, c.Distance, c.Length), IntegrityFailure::MemberOutsideFile);
    }
  }
}

TEST(CheckMemberHeader, ArchiveOfExactlyTheMembersLength) {
  const std::string text = ":00000001FF\r\n";
  const std::vector<std::uint8_t> archive =
      MakeLZArchive(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), "BOOT.HEX", 0);
  const auto n = static_cast<std::int64_t>(archive.size());
  EXPECT_EQ(CheckMemberHeader(archive, n), std::nullopt);
  EXPECT_EQ(CheckMemberHeader(archive, n + 1), IntegrityFailure::CompressedSizeMismatch);
  EXPECT_EQ(CheckMemberHeader(archive, n - 1), IntegrityFailure::CompressedSizeMismatch);

  std::vector<std::uint8_t> noSignature = archive;
  noSignature[34 + 1] ^= 0x20;
  EXPECT_EQ(CheckMemberHeader(noSignature, n), IntegrityFailure::NotAnArchive);
  std::vector<std::uint8_t> noName = archive;
  noName[0] = 0;
  EXPECT_EQ(CheckMemberHeader(noName, n), IntegrityFailure::NotAnArchive);
  EXPECT_EQ(CheckMemberHeader(std::span(archive).first(42), 42), IntegrityFailure::NotAnArchive);
  EXPECT_EQ(CheckMemberHeader({}, 0), IntegrityFailure::NotAnArchive);
  // A header alone with compressed size 0 is a complete (empty) archive.
  const LZArchiveHeader empty = MakeLZArchiveHeader("E.HEX", 0, 0, 0);
  EXPECT_EQ(CheckMemberHeader(std::span(reinterpret_cast<const std::uint8_t*>(&empty), sizeof empty), 43), std::nullopt);
}

}  // namespace
