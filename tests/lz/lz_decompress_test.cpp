/*
 * Runs whole decompressions on scratch files and checks the returned byte count, the output's
 * content and date, the callbacks and the errors. Archive wraps a stream in a header, Input writes
 * and dates the file, and DecompressTo or an LZObj expands it; input that is no archive is copied
 * instead. The fixture collects progress calls in Events, which several tests compare as one
 * sequence. Later fixtures cover a missing input that is replaced by its compressed name, and the
 * block copy MyFCopy by itself. In the short hand-written streams a flag byte comes first, each
 * set bit, lowest first, announcing one literal byte.
 */
#include "lz/lz_decompress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "lz/lz_archive_header.h"
#include "lz/lz_bytes.h"
#include "lz/lz_copy.h"
#include "lz/lz_encode.h"
#include "lz/lz_errors.h"
#include "lz/lz_obj.h"
#include "platform/file_system.h"
#include "tests/lz/lz_test_support.h"

namespace {

// The two dates differ so that a test can tell whether an output was dated from the header or from
// the input file. The high word 0x2306 packs year 1980+17, month 8, day 6; the low word 0x9CEB
// packs 19, 39 and 11 units of two seconds.
constexpr std::uint32_t kArchiveDate = 0x2306'9CEBu;  // 6 Aug 1997 19:39:22
constexpr std::uint32_t kInputDate = 0x4A21'6000u;    // 1 Jan 2017 12:00:00

// The compressed size is the stream's real length, while the uncompressed size is whatever the
// caller claims, 0 unless given, so a test can make the header lie.
Bytes Archive(const std::string& storedName, const Bytes& stream, std::int32_t claimedSize = 0) {
  const LZArchiveHeader header =
      MakeLZArchiveHeader(storedName, claimedSize, static_cast<std::int32_t>(stream.size()), kArchiveDate);
  Bytes out(kLZHeaderSize + stream.size());
  std::memcpy(out.data(), &header, kLZHeaderSize);
  std::copy(stream.begin(), stream.end(), out.begin() + kLZHeaderSize);
  return out;
}

// Must follow the last write to the file, since writing moves its modification time again.
void SetDate(const std::string& path, std::uint32_t dosDate) {
  File file = File::OpenReadWrite(path);
  file.SetDosDate(dosDate);
  file.Close();
}

// One progress call: a byte count, or -1 for the start and -2 for the end, with the file name
// reported alongside. The defaulted comparison lets a whole vector of them be checked at once.
struct Event {
  std::int32_t Count;
  std::string FileName;
  bool operator==(const Event&) const = default;
};

class Decompress : public ::testing::Test {
 protected:
  // Writes the input, dated kInputDate.
  std::string Input(const std::string& name, const Bytes& content) {
    const std::string path = Dir.File(name);
    WriteBytes(path, content);
    SetDate(path, kInputDate);
    return path;
  }
  // The returned callback holds this, so it must not outlive the fixture.
  TLZProgressProc Recorder() {
    return [this](const TLZReportRec& report, std::int32_t count) { Events.push_back({count, report.FileName}); };
  }
  // Directory iteration has no fixed order, so the names are sorted to be comparable.
  std::vector<std::string> DirEntries() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(Dir.Path())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  ScratchDirectory Dir{"pelmora-lz-test"};
  std::vector<Event> Events;
};

struct PlainCase {
  const char* Name;
  Bytes Content;
};

// Works on its own copy, so one archive can serve as the base of many altered ones.
Bytes WithByte(Bytes b, std::size_t offset, std::uint8_t value) {
  b[offset] = value;
  return b;
}

// Each case fails to be an archive for one reason: no content, one byte short of the 43-byte
// header, a zero name length, plain data longer than two blocks of 32000, or one wrong signature
// byte at offsets 34 to 42. The letter x does not occur in the signature, so writing it alters the
// byte every time.
std::vector<PlainCase> PlainCases() {
  const Bytes archive = Archive("FIRMWARE.HEX", {0xFF, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'});
  std::vector<PlainCase> cases = {
      {"Empty", {}},
      {"ShorterThanAHeader", Bytes(archive.begin(), archive.begin() + 42)},
      {"StoredNameLengthZero", WithByte(archive, 0, 0)},
      {"LargerThanABlock", RandomBytes(70001, 7)},
  };
  // PlainCase keeps a bare pointer, so the names are literals; strings built inside the loop would
  // be gone before the tests use them.
  static const char* kSignatureNames[] = {"Sig0", "Sig1", "Sig2", "Sig3", "Sig4", "Sig5", "Sig6", "Sig7", "Sig8"};
  for (std::size_t i = 0; i < 9; ++i) cases.push_back({kSignatureNames[i], WithByte(archive, 34 + i, 'x')});
  return cases;
}

// Decompress is already a ::testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class DecompressPlain : public Decompress, public ::testing::WithParamInterface<PlainCase> {};

TEST_P(DecompressPlain, CopiesTheFileWithItsOwnDate) {
  const std::string input = Input("input.bin", GetParam().Content);
  const std::string output = Dir.File("output.bin");
  LZObj obj(input, output);
  EXPECT_EQ(obj.Decompress(), static_cast<std::int32_t>(GetParam().Content.size()));
  EXPECT_EQ(ReadBytes(output), GetParam().Content);
  // With no header to give a date, the copy takes the date of the input.
  EXPECT_EQ(MTimeOf(output), FromDosDateTime(kInputDate));
  EXPECT_EQ(ReadBytes(input), GetParam().Content);
}

INSTANTIATE_TEST_SUITE_P(NotArchives, DecompressPlain, ::testing::ValuesIn(PlainCases()),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(Decompress, ExpandsAnArchiveWithTheStoredDateWhateverTheHeaderSizesSay) {
  const Bytes content = IntelHexLikeBytes(50000, 3);
  // The header claims 12 bytes for a stream that expands to 50000, so the output's length must
  // come from the stream.
  const std::string input = Input("boot.lz", Archive("BOOT.HEX", LZCompressBytes(content), 12));
  const std::string output = Dir.File("boot.hex");
  EXPECT_EQ(DecompressTo(input, output, nullptr, nullptr), 50000);
  EXPECT_EQ(ReadBytes(output), content);
  EXPECT_EQ(MTimeOf(output), FromDosDateTime(kArchiveDate));
  EXPECT_EQ(MTimeOf(input), FromDosDateTime(kInputDate)) << "the archive is left as it was";
}

TEST_F(Decompress, EmptyStreamGivesAnEmptyFile) {
  // The file is a bare header. The output must still be created and dated, though nothing is
  // written into it.
  const std::string input = Input("empty.lz", Archive("EMPTY.HEX", {}));
  const std::string output = Dir.File("empty.hex");
  EXPECT_EQ(DecompressTo(input, output, nullptr, nullptr), 0);
  EXPECT_TRUE(FileExists(output));
  EXPECT_TRUE(ReadBytes(output).empty());
  EXPECT_EQ(MTimeOf(output), FromDosDateTime(kArchiveDate));
}

TEST_F(Decompress, EmptyInputNameDoesNothing) {
  LZObj obj("", Dir.File("out"));
  // Being asked at all is a failure here: with no input name there is nothing to ask about.
  obj.QueryProc = [](const TLZReportRec&, const std::string&) -> std::uint8_t { ADD_FAILURE(); return 1; };
  obj.ProgressProc = Recorder();
  EXPECT_EQ(obj.Decompress(), kLZNothingDone);
  EXPECT_TRUE(Events.empty());
  EXPECT_TRUE(DirEntries().empty());
}

TEST_F(Decompress, EmptyNameInExplicitModeIsInvalid) {
  const std::string input = Input("x.lz", Archive("X.HEX", {}));
  try {
    // DecompressTo needs an explicit output name, whereas an LZObj with an empty one falls back on
    // the name stored in the archive.
    DecompressTo(input, "", nullptr, nullptr);
    FAIL() << "no exception";
  } catch (const ETawnyLZCompress& e) {
    EXPECT_STREQ(e.what(), "Invalid parameters to LZ function");
  }
}

struct SameFileCase {
  const char* Name;
  const char* Input;   // inside the scratch folder
  const char* Output;  // inside the scratch folder, relative names through the current directory
};

class DecompressSameFile : public Decompress, public ::testing::WithParamInterface<SameFileCase> {};

// The inputs do not exist: opening one would be an I/O error, so the refusal comes first.
TEST_P(DecompressSameFile, IsRefusedBeforeAnyFileIsOpened) {
  // The current directory belongs to the whole process. The outcome is therefore caught into a
  // string and the directory put back before any check can fail.
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::create_directory(Dir.File("sub"));
  std::filesystem::current_path(Dir.Path());
  const std::string input = GetParam().Input;
  const std::string output = GetParam().Output;
  std::string message;
  try {
    DecompressTo(input, output, nullptr, Recorder());
  } catch (const ETawnyLZCompress& e) {
    message = e.what();
  } catch (const std::exception& e) {
    // An exception of another type leaves a text that cannot equal the expected one, so it fails
    // the comparison below and shows its cause.
    message = std::string("wrong exception: ") + e.what();
  }
  std::filesystem::current_path(previous);
  // The message gives the input as a full path, although the call was made with a relative one.
  EXPECT_EQ(message, "File " + ExpandFileName(Dir.File(input)) + " specified for both Input and Output");
  EXPECT_TRUE(Events.empty());
  // Only the folder made by the test is left, so the refusal came before an output was created.
  EXPECT_EQ(DirEntries(), std::vector<std::string>{"sub"});
}

INSTANTIATE_TEST_SUITE_P(Names, DecompressSameFile,
                         ::testing::Values(SameFileCase{"LetterCase", "firmware.hex", "FIRMWARE.HEX"},
                                           SameFileCase{"Absolute", "a.hex", "sub/../a.hex"},
                                           SameFileCase{"Both", "sub/a.hex", "./SUB/A.HEX"}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(Decompress, SameFileThroughALinkIsRefused) {
  const std::string input = Input("boot.lz", Archive("BOOT.HEX", {0x01, 'A', 0xEE, 0xFF}));
  std::error_code linkError;
  std::filesystem::create_directory_symlink(Dir.Path(), Dir.File("link"), linkError);
  // Windows gives links to administrators and developer mode alone.
  if (linkError) GTEST_SKIP() << "no directory link here: " << linkError.message();
  // The two paths differ as text but reach one file, so comparing expanded names is not enough to
  // notice it. The last check shows that the archive was not truncated on the way to the refusal.
  const std::string output = Dir.File("link/boot.lz");
  EXPECT_THROW(DecompressTo(input, output, nullptr, nullptr), ETawnyLZCompress);
  EXPECT_EQ(ReadBytes(input), Archive("BOOT.HEX", {0x01, 'A', 0xEE, 0xFF}));
}

// What the query callback answers about an existing output: 0 keeps it and ends quietly, 2 aborts
// with EAbort, and 1 or 255 lets it be replaced.
struct QueryCase {
  std::uint8_t Answer;
  bool Replaced;
  bool Aborts;
};

class DecompressQuery : public Decompress, public ::testing::WithParamInterface<QueryCase> {};

TEST_P(DecompressQuery, AnswerDecidesAboutAnExistingOutput) {
  // One flag byte and eight literals make the stream 9 bytes long and the output 8, the two sizes
  // the query must report.
  const std::string input = Input("main.lz", Archive("MAIN.HEX", {0xFF, '1', '2', '3', '4', '5', '6', '7', '8'}, 8));
  const std::string output = Input("main.hex", {'o', 'l', 'd'});
  std::vector<TLZReportRec> asked;
  LZObj obj(input, output);
  obj.QueryProc = [&](const TLZReportRec& report, const std::string& name) -> std::uint8_t {
    asked.push_back(report);
    EXPECT_EQ(name, output);
    return GetParam().Answer;
  };
  obj.ProgressProc = Recorder();
  if (GetParam().Aborts) {
    EXPECT_THROW(obj.Decompress(), EAbort);
  } else {
    EXPECT_EQ(obj.Decompress(), GetParam().Replaced ? 8 : kLZNothingDone);
  }
  // Asserted rather than expected, because the checks below index the first element.
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].FileName, "MAIN.HEX");
  EXPECT_EQ(asked[0].UncompressedSize, 8);
  EXPECT_EQ(asked[0].CompressedSize, 9);
  EXPECT_EQ(asked[0].FileDate, kArchiveDate);
  EXPECT_EQ(asked[0].Version, "0");
  const Bytes expected = GetParam().Replaced ? Bytes{'1', '2', '3', '4', '5', '6', '7', '8'} : Bytes{'o', 'l', 'd'};
  EXPECT_EQ(ReadBytes(output), expected);
  // Progress starts after the answer: a kept or aborted output yields no event, not even the -1 of
  // the start.
  EXPECT_EQ(Events.empty(), !GetParam().Replaced);
}

INSTANTIATE_TEST_SUITE_P(Answers, DecompressQuery,
                         ::testing::Values(QueryCase{0, false, false}, QueryCase{2, false, true},
                                           QueryCase{1, true, false}, QueryCase{255, true, false}));

TEST_F(Decompress, ExistingOutputIsReplacedWhenNobodyIsAsked) {
  const std::string input = Input("main.lz", Archive("MAIN.HEX", {0x07, 'n', 'e', 'w'}));
  // The old file is longer than the three new bytes, so any of its content left behind would show.
  const std::string output = Input("main.hex", Bytes(100, 'o'));
  EXPECT_EQ(DecompressTo(input, output, nullptr, nullptr), 3);
  EXPECT_EQ(ReadBytes(output), (Bytes{'n', 'e', 'w'}));
}

TEST_F(Decompress, QueryAboutAPlainFileDescribesTheInput) {
  const std::string input = Input("plain.txt", Bytes(10, 'p'));
  const std::string output = Input("copy.txt", {});
  TLZReportRec asked;
  LZObj obj(input, output);
  obj.QueryProc = [&](const TLZReportRec& report, const std::string&) -> std::uint8_t {
    asked = report;
    return 0;
  };
  EXPECT_EQ(obj.Decompress(), kLZNothingDone);
  // A plain file has no header, so the report is filled from the file itself: its path as the
  // name, its length as both sizes, and its own date.
  EXPECT_EQ(asked.FileName, input);
  EXPECT_EQ(asked.CompressedSize, 10);
  EXPECT_EQ(asked.UncompressedSize, 10);
  EXPECT_EQ(asked.FileDate, kInputDate);
}

TEST_F(Decompress, ProgressHearsStartEveryBlockAndEnd) {
  const Bytes content = RandomBytes(70000, 11);
  const std::string input = Input("big.lz", Archive("BIG.BIN", LZCompressBytes(content)));
  const std::string output = Dir.File("big.bin");
  EXPECT_EQ(DecompressTo(input, output, nullptr, Recorder()), 70000);
  // 70000 bytes leave as 32000, 32000 and 6000. The closing -2 comes with an empty file name.
  EXPECT_EQ(Events, (std::vector<Event>{{-1, output}, {32000, output}, {32000, output}, {6000, output}, {-2, ""}}));
}

TEST_F(Decompress, ProgressOfAnExactMultipleEndsWithAnEmptyBlock) {
  const std::string input = Input("full.lz", Archive("FULL.BIN", LZCompressBytes(Bytes(64000, 0x55))));
  const std::string output = Dir.File("full.bin");
  EXPECT_EQ(DecompressTo(input, output, nullptr, Recorder()), 64000);
  // The decoder hands over its last block even when it is empty, so 64000 bytes give two full
  // blocks and then a count of 0.
  EXPECT_EQ(Events, (std::vector<Event>{{-1, output}, {32000, output}, {32000, output}, {0, output}, {-2, ""}}));
}

TEST_F(Decompress, ProgressOfACopyCountsWrittenBlocks) {
  const std::string input = Input("plain.bin", RandomBytes(40000, 5));
  const std::string output = Dir.File("copy.bin");
  EXPECT_EQ(DecompressTo(input, output, nullptr, Recorder()), 40000);
  // A plain copy reports in the same pattern as an expansion: 40000 bytes are one block of 32000
  // and a rest of 8000.
  EXPECT_EQ(Events, (std::vector<Event>{{-1, output}, {32000, output}, {8000, output}, {-2, ""}}));
}

TEST_F(Decompress, FailureMidwayStillClosesDatesReportsAndReleases) {
  const Bytes content = RandomBytes(70000, 13);
  const std::string input = Input("big.lz", Archive("BIG.BIN", LZCompressBytes(content)));
  const std::string output = Dir.File("big.bin");
  LZObj obj(input, output);
  // Throws from the first full block's report, after recording it, so the failure falls between
  // two writes.
  obj.ProgressProc = [this](const TLZReportRec& report, std::int32_t count) {
    Events.push_back({count, report.FileName});
    if (count == 32000) throw std::runtime_error("stop");
  };
  EXPECT_THROW(obj.Decompress(), std::runtime_error);
  // The end is reported even though the operation failed, so a listener can rely on -2 to clean
  // up.
  EXPECT_EQ(Events, (std::vector<Event>{{-1, output}, {32000, output}, {-2, ""}}));
  // The block is in the file before its count is reported, hence exactly 32000 bytes remain.
  EXPECT_EQ(ReadBytes(output), Bytes(content.begin(), content.begin() + 32000)) << "what was written stays";
  EXPECT_EQ(MTimeOf(output), FromDosDateTime(kArchiveDate));
  // The component is free again: the next operation runs.
  obj.ProgressProc = nullptr;
  EXPECT_EQ(obj.Decompress(), 70000);
  EXPECT_EQ(ReadBytes(output), content);
}

TEST_F(Decompress, AnOperationStartedFromACallbackIsRefused) {
  const std::string input = Input("a.lz", Archive("A.HEX", {0x01, 'a'}));
  // The output must exist beforehand, or the query that starts the inner operation would not be
  // asked.
  const std::string output = Input("a.hex", {});
  LZObj obj(input, output);
  obj.QueryProc = [&](const TLZReportRec&, const std::string&) -> std::uint8_t {
    // A second object with another output is refused too, so the busy state is shared between
    // objects and not kept in each one. The outer operation goes on unharmed and writes its one
    // byte.
    LZObj inner(input, Dir.File("other.hex"));
    EXPECT_THROW(inner.Decompress(), ETawnyLZError);
    return 1;
  };
  EXPECT_EQ(obj.Decompress(), 1);
  EXPECT_EQ(ReadBytes(output), Bytes{'a'});
}

TEST_F(Decompress, StoredNameModeWritesBesideTheInputUnderTheStoredFileName) {
  struct Case {
    const char* Stored;
    const char* Expected;
  };
  // Folder and drive parts of the stored name are dropped with either separator, so ../evil.hex
  // lands beside the input and not in the folder above it.
  for (const Case& c : {Case{"FIRMWARE.HEX", "FIRMWARE.HEX"}, Case{"..\\EVIL.HEX", "EVIL.HEX"},
                        Case{"../evil.hex", "evil.hex"}, Case{"C:BOOT.HEX", "BOOT.HEX"}}) {
    SCOPED_TRACE(c.Stored);
    const std::string input = Input("payload.lz", Archive(c.Stored, {0x03, 'o', 'k'}));
    LZObj obj(input, "");
    EXPECT_EQ(obj.Decompress(), 2);
    EXPECT_EQ(ReadBytes(Dir.File(c.Expected)), (Bytes{'o', 'k'}));
    // EVIL.HEX and evil.hex are one file where the file system ignores letter case, so each round
    // removes its output before the next.
    std::filesystem::remove(Dir.File(c.Expected));
  }
}

TEST_F(Decompress, StoredNameModeOnAPlainFileIsTheSameFile) {
  // The stored name of a plain file is its own path, which makes the output the input itself.
  const std::string input = Input("plain.txt", Bytes(50, 'q'));
  LZObj obj(input, "");
  try {
    obj.Decompress();
    FAIL() << "no exception";
  } catch (const ETawnyLZCompress& e) {
    EXPECT_EQ(std::string(e.what()), "File " + input + " specified for both Input and Output");
  }
  EXPECT_EQ(ReadBytes(input), Bytes(50, 'q'));
}

// A missing DIR/FIRMWARE.HEX is looked for as DIR/FIRMWARE.HE~.
class DecompressMissingInput : public Decompress {
 protected:
  std::string Requested() { return Dir.File("FIRMWARE.HEX"); }
  std::string Output() { return Dir.File("out.hex"); }
};

TEST_F(DecompressMissingInput, ExpandsTheCompressedNameWhenItHoldsTheRequestedFile) {
  // The stored name is in lower case and the requested one in capitals, so the match between them
  // has to ignore letter case.
  Input("FIRMWARE.HE~", Archive("firmware.hex", {0x07, 'h', 'e', 'x'}));
  EXPECT_EQ(DecompressTo(Requested(), Output(), nullptr, nullptr), 3);
  EXPECT_EQ(ReadBytes(Output()), (Bytes{'h', 'e', 'x'}));
}

TEST_F(DecompressMissingInput, StoredNameModeExpandsItUnderTheRequestedName) {
  Input("FIRMWARE.HE~", Archive("FIRMWARE.HEX", {0x07, 'h', 'e', 'x'}));
  LZObj obj(Requested(), "");
  // With no output name the result goes to the path that was asked for and found missing, so the
  // file exists afterwards.
  EXPECT_EQ(obj.Decompress(), 3);
  EXPECT_EQ(ReadBytes(Requested()), (Bytes{'h', 'e', 'x'}));
}

TEST_F(DecompressMissingInput, NamesTheFileFoundWhenItHoldsSomethingElse) {
  struct Case {
    Bytes Content;
    std::string Expected;
  };
  // The message names a plain file by its path but an archive by the name stored in it, which is
  // what failed to match.
  for (const Case& c : {Case{Bytes(60, 'z'), Dir.File("FIRMWARE.HE~")},
                        Case{Archive("OTHER.HEX", {}), "OTHER.HEX"}}) {
    Input("FIRMWARE.HE~", c.Content);
    try {
      DecompressTo(Requested(), Output(), nullptr, nullptr);
      ADD_FAILURE() << "no exception";
    } catch (const ETawnyLZCompress& e) {
      EXPECT_EQ(std::string(e.what()), "Wrong compressed file: " + c.Expected);
    }
    // The mismatch is found before the output is created, so no empty file is left.
    EXPECT_FALSE(FileExists(Output()));
  }
}

TEST_F(DecompressMissingInput, NeitherFileIsAnInputError) {
  // When the compressed name is missing as well, the caller gets the I/O error type and not
  // ETawnyLZCompress.
  EXPECT_THROW(DecompressTo(Requested(), Output(), nullptr, nullptr), EInOutError);
  EXPECT_FALSE(FileExists(Output()));
}

TEST_F(DecompressMissingInput, TheCompressedFileIsNeverItsOwnOutput) {
  const Bytes archive = Archive("FIRMWARE.HEX", {0x07, 'h', 'e', 'x'});
  const std::string compressed = Input("FIRMWARE.HE~", archive);
  // The stored name matches the request, so the refusal can only be about the output. The
  // requested path differs from it, and the check must therefore look at the file really opened.
  EXPECT_THROW(DecompressTo(Requested(), compressed, nullptr, nullptr), ETawnyLZCompress);
  EXPECT_EQ(ReadBytes(compressed), archive);
}

class MyFCopyTest : public Decompress {
 protected:
  // Returns what MyFCopy reports. Both files are local and so go out of scope before the caller
  // reads the target back.
  std::int32_t Copy(const Bytes& content, std::int32_t count) {
    const std::string from = Input("from", content);
    File source = File::OpenRead(from);
    File target = File::Create(Dir.File("to"));
    return MyFCopy(source, target, count, true);
  }
};

TEST_F(MyFCopyTest, CopiesAFixedCountOrToTheEnd) {
  const Bytes content = RandomBytes(70000, 17);
  // A count of -1 copies to the end of the source.
  EXPECT_EQ(Copy(content, -1), 70000);
  EXPECT_EQ(ReadBytes(Dir.File("to")), content);
  // 33000 is one full block and a part of the next, so the copy must stop inside a block although
  // the source has more.
  EXPECT_EQ(Copy(content, 33000), 33000);
  EXPECT_EQ(ReadBytes(Dir.File("to")), Bytes(content.begin(), content.begin() + 33000));
  EXPECT_EQ(Copy(content, 0), 0);
}

TEST_F(MyFCopyTest, RefusesBadCounts) {
  // -2 has no meaning as a count, unlike -1, and raises the debug error type instead of an I/O
  // error.
  EXPECT_THROW(Copy(Bytes(10, 1), -2), ETawnyLZDebug);
  try {
    // One byte more than the source holds: a fixed count that cannot be met is an error, not a
    // shorter copy.
    Copy(Bytes(40000, 1), 40001);
    FAIL() << "no exception";
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.Code, 100);
    EXPECT_STREQ(e.what(), "Read beyond end of file");
  }
}

}  // namespace
