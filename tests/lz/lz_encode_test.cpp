/*
 * Checks the LZ encoder by decoding what it produces and by measuring how long its streams are.
 * Generated data goes through LZCompressBytes and back through LZDecodeBytes, once with the
 * decoder's default ring and once with a ring full of garbage. Size limits worked out by hand then
 * show whether references were used and how far back they reach. The later tests move outward from
 * the bare stream to the archive header, and then to whole files in a scratch folder, where names,
 * dates, progress counts and refusals are checked too.
 */
#include "lz/lz_encode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "lz/lz_archive_header.h"
#include "lz/lz_bytes.h"
#include "lz/lz_decode.h"
#include "lz/lz_errors.h"
#include "lz/lz_obj.h"
#include "platform/file_system.h"
#include "tests/lz/lz_test_support.h"

namespace {

// CaseName uses the numeric value as an index into its name table, so the order here and there
// must stay the same.
enum class Kind { Random, IntelHex, Zeros, Period3, TwoLetters };

struct RoundTripCase {
  Kind DataKind;
  std::size_t Size;
};

Bytes Make(const RoundTripCase& c) {
  switch (c.DataKind) {
    // The size doubles as the seed, so a failing case gives the same bytes on the next run.
    case Kind::Random: return RandomBytes(c.Size, static_cast<std::uint32_t>(c.Size));
    case Kind::IntelHex: return IntelHexLikeBytes(c.Size, static_cast<std::uint32_t>(c.Size));
    case Kind::Zeros: return Bytes(c.Size, 0);
    case Kind::TwoLetters: {
      Bytes b = RandomBytes(c.Size, 2);
      for (auto& x : b) x = "ab"[x & 1];
      return b;
    }
    case Kind::Period3: {
      Bytes b(c.Size);
      for (std::size_t i = 0; i < b.size(); ++i) b[i] = "abc"[i % 3];
      return b;
    }
  }
  return {};
}

std::string CaseName(const ::testing::TestParamInfo<RoundTripCase>& info) {
  static const char* kKinds[] = {"Random", "IntelHex", "Zeros", "Period3", "TwoLetters"};
  // GoogleTest needs unique names of letters and digits; kind plus size gives that, as in
  // Random65553 for 65536 + 17.
  return std::string(kKinds[static_cast<int>(info.param.DataKind)]) + std::to_string(info.param.Size);
}

std::vector<RoundTripCase> RoundTripCases() {
  std::vector<RoundTripCase> cases;
  for (Kind kind : {Kind::Random, Kind::IntelHex}) {
    // The sizes sit on and beside the edges: empty input, the 4096-byte ring, and the 32000-byte
    // blocks that file input is read in.
    for (std::size_t size : {0, 1, 2, 3, 4095, 4096, 4097, 32000, 32001, 65536 + 17, 300000}) cases.push_back({kind, size});
  }
  for (Kind kind : {Kind::Zeros, Kind::Period3, Kind::TwoLetters}) {
    // 19 bytes of one value are the smallest input that is one literal plus one full 18-byte
    // reference.
    for (std::size_t size : {19, 4096 + 18, 100000}) cases.push_back({kind, size});
  }
  return cases;
}

// Garbage where a decoder's ring would be zero: a stream that looked at positions not yet written
// would expand differently.
Bytes GarbageRing() {
  Bytes ring = RandomBytes(kLZRingSize, 99);
  // With the high bit set no byte can be zero, nor equal any of the ASCII test data.
  for (auto& b : ring) b |= 0x80;
  return ring;
}

class LZRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(LZRoundTrip, ExpandsToTheInputWhateverTheRingHeld) {
  const Bytes data = Make(GetParam());
  const Bytes stream = LZCompressBytes(data);
  EXPECT_EQ(LZDecodeBytes(stream), data);
  EXPECT_EQ(LZDecodeBytes(stream, GarbageRing()), data);
}

INSTANTIATE_TEST_SUITE_P(Data, LZRoundTrip, ::testing::ValuesIn(RoundTripCases()), CaseName);

TEST(LZCompressBytes, ShrinksRepetitiveDataToReferencesOfFullLength) {
  // 100000 zeros: one literal, then references of 18 bytes at 17 bits each.
  const std::size_t stream = LZCompressBytes(Bytes(100000, 0)).size();
  // Integer steps from the left: 100000 / 18 = 5555, times 17 is 94435 bits, over 8 is 11804
  // bytes, plus 16 of slack makes 11820.
  EXPECT_LE(stream, 100000 / 18 * 17 / 8 + 16);
  // Random bytes cannot shrink; literals cost 9 bits.
  EXPECT_LE(LZCompressBytes(RandomBytes(8000, 1)).size(), 9000u + 4);
}

TEST(LZCompressBytes, ReachesBackAWholeRingButNoFurther) {
  // A block of random bytes repeated at distance 4096 matches; at 4097 it is out of reach.
  const Bytes block = RandomBytes(64, 5);
  // The distance runs from block start to block start, so the 64 bytes of the block come off the
  // gap.
  for (std::size_t gap : {4096 - 64, 4097 - 64}) {
    Bytes data = block;
    const Bytes filler = RandomBytes(gap, 6);
    data.insert(data.end(), filler.begin(), filler.end());
    data.insert(data.end(), block.begin(), block.end());
    const Bytes stream = LZCompressBytes(data);
    EXPECT_EQ(LZDecodeBytes(stream, GarbageRing()), data);
    // One flag bit and eight data bits per byte: 4160 bytes of data give 520 + 4160 = 4680.
    const std::size_t allLiterals = (data.size() + 7) / 8 + data.size();
    if (gap + 64 == 4096) {
      // As literals the 64 repeated bytes cost 72; four references of 17 bits cost about 9, so a
      // saving of 40 leaves room.
      EXPECT_LT(stream.size(), allLiterals - 40) << "the repeat is coded by reference";
    } else {
      EXPECT_EQ(stream.size(), allLiterals) << "nothing in reach repeats";
    }
  }
}

TEST(MakeLZArchive, HeaderDescribesTheStream) {
  const Bytes data = IntelHexLikeBytes(22689, 1);
  const Bytes archive = MakeLZArchive(data, "FIRMWARE.HEX", 0x2306'9CEBu);
  // Fatal on purpose, as the memcpy below would read past a shorter archive.
  ASSERT_GE(archive.size(), kLZHeaderSize);
  LZArchiveHeader header;
  std::memcpy(&header, archive.data(), kLZHeaderSize);
  EXPECT_TRUE(IsLZArchiveHeader(header));
  EXPECT_EQ(header.GetStoredName(), "FIRMWARE.HEX");
  EXPECT_EQ(header.GetUncompressedSize(), 22689);
  EXPECT_EQ(header.GetCompressedSize(), static_cast<std::int32_t>(archive.size() - kLZHeaderSize));
  EXPECT_EQ(header.GetFileDate(), 0x2306'9CEBu);
  EXPECT_EQ(header.GetVersion(), "0");
  EXPECT_EQ(LZDecodeBytes(Bytes(archive.begin() + kLZHeaderSize, archive.end())), data);
  // Twelve characters were accepted above; a thirteenth is refused, and so is an empty name.
  EXPECT_THROW(MakeLZArchive(data, "FIRMWARE.HEX1", 0), ETawnyLZCompress);
  EXPECT_THROW(MakeLZArchive(data, "", 0), ETawnyLZCompress);
}

class LZCompressFile : public ::testing::Test {
 protected:
  ScratchDirectory Dir{"pelmora-lz-test"};
};

TEST_F(LZCompressFile, ArchiveOfAFileExpandsToItWithItsDate) {
  const Bytes content = IntelHexLikeBytes(70000, 21);
  const std::string input = Dir.File("main.hex");
  WriteBytes(input, content);
  // The date is set after the content is written, because writing would renew the modification
  // time.
  File f = File::OpenReadWrite(input);
  f.SetDosDate(0x2306'9CEBu);
  f.Close();

  LZObj packer(input, "");  // the archive goes to main.he~
  std::vector<std::int32_t> counts;
  packer.ProgressProc = [&](const TLZReportRec&, std::int32_t count) { counts.push_back(count); };
  const std::int32_t written = packer.Compress();
  const std::string archive = Dir.File("main.he~");
  EXPECT_EQ(written, static_cast<std::int32_t>(ReadBytes(archive).size()));
  EXPECT_EQ(counts, (std::vector<std::int32_t>{-1, 32000, 32000, 6000, 0, -2})) << "reported as read";

  // With the original gone, the content and date checked below can only come from the archive.
  std::filesystem::remove(input);
  LZObj expander(archive, "");
  EXPECT_EQ(expander.Decompress(), 70000);
  EXPECT_EQ(ReadBytes(input), content);
  EXPECT_EQ(MTimeOf(input), FromDosDateTime(0x2306'9CEBu));
}

TEST_F(LZCompressFile, RefusesNamesAnArchiveCannotStore) {
  const std::string input = Dir.File("firmware-main.hex");
  WriteBytes(input, Bytes(10, 1));
  LZObj packer(input, Dir.File("out.lz"));
  EXPECT_THROW(packer.Compress(), ETawnyLZCompress);
  EXPECT_FALSE(FileExists(Dir.File("out.lz")));
  LZObj same(input, input);
  EXPECT_THROW(same.Compress(), ETawnyLZCompress);
  EXPECT_EQ(ReadBytes(input), Bytes(10, 1));
  // An empty input name is no error: the call returns a code instead of throwing.
  LZObj none("", Dir.File("out.lz"));
  EXPECT_EQ(none.Compress(), kLZNothingDone);
}

}  // namespace
