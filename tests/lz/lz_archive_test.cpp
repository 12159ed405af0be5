/*
 * Checks the archive header as bytes and as values, the test that tells an archive from another
 * file, and the name helpers around them. Headers from MakeLZArchiveHeader become raw bytes in
 * HeaderBytes, which are then compared, altered or written to a scratch file for IsLZArchive and
 * GetStoredName to read. The 43 bytes are a counted name of up to 12 characters, three 4-byte
 * numbers, a counted version of up to 8 characters, and a counted 8-character signature at offset
 * 34.
 */
#include "lz/lz_archive_header.h"

#include <gtest/gtest.h>

#include <cstring>

#include "lz/lz_errors.h"
#include "lz/lz_names.h"
#include "platform/file_system.h"
#include "tests/lz/lz_test_support.h"

namespace {

Bytes HeaderBytes(const LZArchiveHeader& header) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(&header);
  return Bytes(p, p + sizeof header);
}

TEST(LZArchiveHeader, LaysOutEveryFieldLittleEndianAndZeroFilled) {
  const Bytes bytes = HeaderBytes(MakeLZArchiveHeader("FIRMWARE.HEX", 22689, 10006, 0x2306'9CEBu));
  // 22689 is 0x58A1 and so is stored as A1 58 00 00. No version was passed, so "0" is expected,
  // with the seven unused bytes behind it zero.
  const Bytes expected = {
      12,  'F', 'I', 'R', 'M', 'W', 'A', 'R', 'E', '.', 'H', 'E', 'X',  // stored name
      0xA1, 0x58, 0x00, 0x00,                                          // 22689
      0x16, 0x27, 0x00, 0x00,                                          // 10006
      0xEB, 0x9C, 0x06, 0x23,                                          // date
      1,   '0', 0,   0,   0,   0,   0,   0,   0,                       // version
      8,   'a', 'T', 'a', 'w', 'n', 'y', 'M', '#'};
  EXPECT_EQ(bytes, expected);
}

TEST(LZArchiveHeader, ReadsBackWhatWasWritten) {
  // The sizes are signed and the date is not: -5 must come back negative, and a date with its top
  // bit set must stay as it was.
  const LZArchiveHeader header = MakeLZArchiveHeader("A.HEX", -5, 7, 0xFFFF'FFFEu, "1.57");
  EXPECT_EQ(header.GetStoredName(), "A.HEX");
  EXPECT_EQ(header.GetUncompressedSize(), -5);
  EXPECT_EQ(header.GetCompressedSize(), 7);
  EXPECT_EQ(header.GetFileDate(), 0xFFFF'FFFEu);
  EXPECT_EQ(header.GetVersion(), "1.57");
}

TEST(LZArchiveHeader, OverlongLengthBytesStayInsideTheirFields) {
  LZArchiveHeader header = MakeLZArchiveHeader("ABCDEFGHIJKL", 0x41414141, 0, 0, "12345678");
  // Both counts exceed their fields, 200 against 12 and 255 against 8, so the getters must cut
  // them. The size 0x41414141 puts letters A right behind the name, where an overrun would show.
  header.StoredName[0] = 200;
  header.Version[0] = 255;
  EXPECT_EQ(header.GetStoredName(), "ABCDEFGHIJKL");
  EXPECT_EQ(header.GetVersion(), "12345678");
}

TEST(LZArchiveHeader, RefusesNamesAndVersionsThatDoNotFit) {
  EXPECT_THROW(MakeLZArchiveHeader("", 0, 0, 0), ETawnyLZCompress);
  EXPECT_THROW(MakeLZArchiveHeader("FIRMWARE.HEXX", 0, 0, 0), ETawnyLZCompress);
  EXPECT_THROW(MakeLZArchiveHeader("A", 0, 0, 0, "123456789"), ETawnyLZCompress);
}

class IsLZArchiveTest : public ::testing::Test {
 protected:
  bool Check(const Bytes& content) {
    const std::string path = Dir.File("input");
    WriteBytes(path, content);
    File file = File::OpenRead(path);
    // Starting at 5 tells a restored position from one merely rewound to 0.
    if (content.size() > 5) file.Seek(5);
    LZArchiveHeader header{};
    const bool result = IsLZArchive(file, header);
    EXPECT_EQ(file.Position(), content.size() > 5 ? 5 : 0) << "the file position is restored";
    return result;
  }
  ScratchDirectory Dir{"pelmora-lz-test"};
  const Bytes Valid = Concat(HeaderBytes(MakeLZArchiveHeader("X.HEX", 1, 2, 3)), {0xFF, 'x'});

  static Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }
};

TEST_F(IsLZArchiveTest, AcceptsAValidHeaderWithOrWithoutAStream) {
  EXPECT_TRUE(Check(Valid));
  // 43 bytes are the header alone, so an empty stream is still an archive; one byte less is not.
  EXPECT_TRUE(Check(Bytes(Valid.begin(), Valid.begin() + 43)));
}

TEST_F(IsLZArchiveTest, RefusesShortFilesEmptyNamesAndEveryAlteredSignatureByte) {
  EXPECT_FALSE(Check({}));
  EXPECT_FALSE(Check(Bytes(Valid.begin(), Valid.begin() + 42)));
  Bytes noName = Valid;
  noName[0] = 0;
  EXPECT_FALSE(Check(noName));
  // Offsets 34 to 42 hold the signature's length byte and its eight characters. Flipping 0x20
  // turns 'T' into 't', so a match that ignored letter case would fail here.
  for (std::size_t offset = 34; offset < 43; ++offset) {
    Bytes altered = Valid;
    altered[offset] ^= 0x20;
    EXPECT_FALSE(Check(altered)) << "signature byte at offset " << offset;
  }
}

struct NameCase {
  const char* Name;
  const char* Compressed;
  const char* FilePart;
  const char* Directory;
};

// The last character of the extension gives way to ~, and a name without an extension gains ".~".
// Dots in a directory do not count: C:\DIR.X\README becomes C:\DIR.X\README.~. The directory part
// keeps its closing separator or drive colon.
const NameCase kNameCases[] = {
    {"FIRMWARE.HEX", "FIRMWARE.HE~", "FIRMWARE.HEX", ""},
    {"README", "README.~", "README", ""},
    {"README.", "README.~", "README.", ""},
    {"A.B", "A.~", "A.B", ""},
    {"C:\\DIR.X\\FIRMWARE.HEX", "C:\\DIR.X\\FIRMWARE.HE~", "FIRMWARE.HEX", "C:\\DIR.X\\"},
    {"C:\\DIR.X\\README", "C:\\DIR.X\\README.~", "README", "C:\\DIR.X\\"},
    {"C:FILE", "C:FILE.~", "FILE", "C:"},
    {"/tmp/dir.d/boot", "/tmp/dir.d/boot.~", "boot", "/tmp/dir.d/"},
    {"/tmp/dir.d/boot.hex", "/tmp/dir.d/boot.he~", "boot.hex", "/tmp/dir.d/"},
};

class LZNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(LZNames, SplitAndCompressedName) {
  const NameCase& c = GetParam();
  EXPECT_EQ(MakeCompressedName(c.Name), c.Compressed);
  EXPECT_EQ(FileNamePart(c.Name), c.FilePart);
  EXPECT_EQ(DirectoryPart(c.Name), c.Directory);
}

INSTANTIATE_TEST_SUITE_P(Names, LZNames, ::testing::ValuesIn(kNameCases));

TEST(LZNames, SameTextIgnoresLetterCaseOnly) {
  EXPECT_TRUE(SameText("/Tmp/Firmware.Hex", "/tmp/FIRMWARE.HEX"));
  EXPECT_FALSE(SameText("/tmp/a.hex", "/tmp/a.hex2"));
  // @ is 0x40 and ` is 0x60, the same distance as between A and a, but neither is a letter.
  EXPECT_FALSE(SameText("a@", "a`"));
}

TEST(GetStoredName, GivesTheStoredNameOfAnArchiveElseTheNameItself) {
  ScratchDirectory dir{"pelmora-lz-test"};
  const std::string archive = dir.File("boot.lz");
  const LZArchiveHeader header = MakeLZArchiveHeader("BOOT.HEX", 0, 0, 0);
  WriteBytes(archive, HeaderBytes(header));
  EXPECT_EQ(GetStoredName(archive), "BOOT.HEX");

  const std::string plain = dir.File("plain.txt");
  // 100 bytes could hold a header, so it is the content and not the length that makes this a plain
  // file.
  WriteBytes(plain, Bytes(100, 'x'));
  EXPECT_EQ(GetStoredName(plain), plain);

  EXPECT_THROW(GetStoredName(dir.File("missing")), EInOutError);
}

}  // namespace
