// The Win32 side of the file operations and private directories, checked against what Windows
// itself reports: attributes, a path outside ASCII, the run directory's lock and the sweep.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

#include "platform/exceptions.h"
#include "platform/file_system.h"
#include "platform/file_version.h"
#include "platform/private_directory.h"
#include "platform/program_file.h"
#include "platform/win32/wide_text.h"

namespace {

// Gives each test a fresh directory of its own, works on files there through the platform
// functions, and compares the outcome with Windows' own attributes or with what the functions read
// back. Root is set before the test body and removed with its contents afterwards, so tests share
// no files. Paths are UTF-8 throughout and turn wide only where Windows is asked directly.
class Win32Files : public testing::Test {
 protected:
  void SetUp() override {
    const MadeDirectory made = MakeUniqueDirectory((std::filesystem::temp_directory_path() / "pelmora-w32-").string());
    // A fatal failure here makes GoogleTest skip the test body, so no test works with an empty
    // Root.
    ASSERT_FALSE(made.Refusal.has_value());
    Root = made.Path;
  }
  void TearDown() override { RemoveDirectoryAndFiles(Root); }

  std::string Path(const std::string& name) const { return Root + "\\" + name; }
  static DWORD Attributes(const std::string& path) { return GetFileAttributesW(Utf8ToWide(path).c_str()); }

  std::string Root;
};

TEST_F(Win32Files, AUserNameWithAnUmlautIsOneWideName) {
  const std::string dir = Path("J\xC3\xBCrgen");  // "Jürgen" in UTF-8
  ASSERT_FALSE(MakePrivateDirectory(dir).has_value());
  const std::string file = dir + "\\boot.hex";
  File out = File::Create(file);
  out.Write("abc", 3);
  out.Close();
  // Windows sees the name as the one wide character, not as two ANSI ones.
  EXPECT_NE(GetFileAttributesW((Utf8ToWide(Root) + L"\\J\u00FCrgen\\boot.hex").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(FileSizeOf(file), 3);
  File in = File::OpenRead(file);
  char buffer[4] = {};
  EXPECT_EQ(in.Read(buffer, sizeof buffer), 3u);
  in.Close();
  // Makes the removal below deal with a read-only, hidden file inside the directory.
  EXPECT_TRUE(SetReadOnlyHidden(file));
  RemoveDirectoryAndFiles(dir);
  // Windows removes no directory that still has entries, so this shows the file went too.
  EXPECT_EQ(Attributes(dir), INVALID_FILE_ATTRIBUTES);
}

TEST_F(Win32Files, CompleteMembersAreReadOnlyAndHiddenAndNormalBeforeTheyGo) {
  const std::string file = Path("~1~Z~6~X.$$$");
  File::Create(file).Close();
  ASSERT_TRUE(SetReadOnlyHidden(file));
  EXPECT_EQ(Attributes(file) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN), DWORD{FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN});
  EXPECT_TRUE(IsReadOnly(file));
  // Windows refuses to delete it as it is, and says why the way unlink() would.
  EXPECT_FALSE(DeleteFileQuiet(file));
  // errno belongs to the call just before, so check it before any other file operation.
  EXPECT_EQ(errno, EACCES);
  ASSERT_TRUE(SetNormalAttributes(file));
  EXPECT_EQ(Attributes(file) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN), 0u);
  EXPECT_TRUE(DeleteFileQuiet(file));
  // The file is already gone, and the second try must say so with ENOENT rather than EACCES.
  EXPECT_FALSE(DeleteFileQuiet(file));
  EXPECT_EQ(errno, ENOENT);
}

TEST_F(Win32Files, CreateReplacesOurOwnReadOnlyLeftover) {
  const std::string file = Path("left.hex");
  File first = File::Create(file);
  first.Write("old", 3);
  first.Close();
  ASSERT_TRUE(SetReadOnlyHidden(file));
  // Has to get past the read-only and hidden attributes as well as the old content.
  File again = File::Create(file);
  again.Write("x", 1);
  again.Close();
  // One byte, not three: the old text was cut off, not overwritten in part.
  EXPECT_EQ(FileSizeOf(file), 1);
  EXPECT_FALSE(IsReadOnly(file));
}

TEST_F(Win32Files, ADirectoryIsNoRegularFile) {
  EXPECT_EQ(NonRegularFileKind(Root), "a directory");
  EXPECT_THROW(File::OpenRead(Root), EInOutError);
  EXPECT_FALSE(FileExists(Root));
  EXPECT_EQ(FileDosDate(Root), 0u);
}

// What --record looks at before it writes: a device name is a device in any folder and with any
// extension, the null device alone takes a trace, and two names of one file are the same file.
TEST_F(Win32Files, DeviceNamesTheNullDeviceAndOneFileUnderTwoNames) {
  for (const std::string& name : {std::string("COM1"), std::string("com3.txt"), Path("LPT1"), Path("con"),
                                   std::string("\\\\.\\COM7"), std::string("NUL")}) {
    EXPECT_EQ(NonRegularFileKind(name), "a device") << name;
  }
  EXPECT_EQ(NonRegularFileKind(Path("COM10")), "");
  EXPECT_EQ(NonRegularFileKind(Path("console.trace")), "");
  EXPECT_TRUE(IsNullDevice("NUL"));
  EXPECT_TRUE(IsNullDevice("nul"));
  EXPECT_FALSE(IsNullDevice("COM1"));
  EXPECT_FALSE(IsNullDevice(Path("nul.trace")));
  const std::string file = Path("x.bin");
  File out = File::Create(file);
  out.Write("abc", 3);
  out.Close();
  EXPECT_TRUE(SameFile(file, Root + "/x.bin"));
  EXPECT_FALSE(SameFile(file, ProgramFile()));
  EXPECT_FALSE(SameFile(file, Path("missing.bin")));
  EXPECT_FALSE(IsSymbolicLink(file));
}

TEST_F(Win32Files, ADosDateSurvivesTheRoundTrip) {
  const std::string file = Path("dated.hex");
  // Date in the high word, time in the low one. The year counts from 1980, so 2003 is stored as
  // 23; seconds are stored halved, so 10 means 20. The whole is 0x2EEE4BCA. An odd second could
  // not survive the round trip.
  const std::uint32_t date = (static_cast<std::uint32_t>((2003 - 1980) << 9 | 7 << 5 | 14) << 16) | (9u << 11 | 30u << 5 | 10u);
  File out = File::Create(file);
  out.SetDosDate(date);
  out.Close();
  EXPECT_EQ(FileDosDate(file), date);
}

TEST_F(Win32Files, ALiveCopysRunDirectoryIsNotTakenAndADeadOnesIs) {
  const std::string run = Path("run.live01");
  ASSERT_FALSE(MakePrivateDirectory(run).has_value());
  {
    DirectoryLock mine(run, false);
    ASSERT_TRUE(mine.Held());
    // A second lock in the same process is refused too, so one program can play both copies.
    DirectoryLock other(run, false);
    EXPECT_FALSE(other.Held());
    EXPECT_FALSE(other.Refusal().has_value()) << "held by another copy is no fault";
  }
  // The directory is still there but its lock went with the inner scope, as when its owner has
  // ended.
  DirectoryLock after(run, false);
  EXPECT_TRUE(after.Held());
}

TEST_F(Win32Files, OwnDirectoriesAreTheRealDirectoriesAlone) {
  ASSERT_FALSE(MakePrivateDirectory(Path("run.a")).has_value());
  File::Create(Path("plain.txt")).Close();
  // The result holds bare names, not full paths, and leaves out the plain file.
  EXPECT_EQ(OwnDirectoriesIn(Root), std::vector<std::string>{"run.a"});
}

// The test program carries the project's version resource as every program of ours does; a file
// without one reads as no text.
TEST_F(Win32Files, TheVersionTextIsTheVersionResources) {
  EXPECT_EQ(QueryFileVersion(ProgramFile()).Text, PELMORA_TEST_VERSION);
  const std::string plain = Path("boot.hex");
  File::Create(plain).Close();
  EXPECT_EQ(QueryFileVersion(plain).Text, "");
  // A missing file reads the same as one without a version, so an empty text does not tell the two
  // apart.
  EXPECT_EQ(QueryFileVersion(Path("missing.exe")).Text, "");
}

TEST(Win32PrivateDirectory, IsTheUsersLocalAppData) {
  wchar_t value[MAX_PATH];
  // On success n leaves out the terminating null, so value and n together make the exact string.
  const DWORD n = GetEnvironmentVariableW(L"LOCALAPPDATA", value, MAX_PATH);
  ASSERT_GT(n, 0u);
  EXPECT_EQ(DefaultPrivateDirectory("pelmora-flash"), WideToUtf8(std::wstring(value, n)) + "\\pelmora-flash");
}

}  // namespace
