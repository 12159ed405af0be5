// The file operations of the payload: command line, trailer read, member copy, cleanup.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "state/flash_context.h"
#include "payload/debug_switch.h"
#include "payload/member_copy.h"
#include "payload/payload_layout.h"
#include "tests/payload/payload_test_support.h"
#include "payload/temp_files.h"
#include "payload/trailer_bytes.h"
#include "platform/exceptions.h"
#include "platform/file_system.h"

namespace {

// Checks how the program takes its own file apart: the command line step settles the program path,
// the last 193 bytes are read as the trailer, and a member is copied out by its distance from the
// end of the file. The input files are built from seeded patterns, so a read at a wrong offset
// shows as wrong bytes. A refused read must leave the trailer buffer as it was, and a failed copy
// must leave no target. Cleanup removes fixed names from the private directory and nothing else.
TEST(ReadCommandLine, DebugSwitchOnlyAsFirstArgumentExactly) {
  struct Case {
    std::vector<std::string> Args;
    bool Debug;
  };
  // The two accepted spellings are all lower and all upper case; the mixed ones fail, so a
  // comparison that ignores case would break this table. A trailing space or a different first
  // argument also leaves debug mode off.
  const Case cases[] = {
      {{}, false},          {{"/kx"}, true},         {{"/KX"}, true},           {{"/Kx"}, false},
      {{"/kX"}, false},     {{"-kx"}, false},        {{"/kx "}, false},         {{"kx"}, false},
      {{"--yes", "/kx"}, false}, {{"/KX", "--headless"}, true},
  };
  for (const Case& c : cases) {
    FlashContext ctx;
    ctx.ProcessImagePath = "/opt/pelmora/pelmora-flash";
    ctx.CommandLineArgs = c.Args;
    ReadCommandLine(ctx);
    EXPECT_EQ(ctx.ProgramPath, "/opt/pelmora/pelmora-flash");
    EXPECT_EQ(ctx.DebugMode, c.Debug) << testing::PrintToString(c.Args);
  }
  FlashContext ctx;
  ctx.DebugMode = true;
  ReadCommandLine(ctx);
  EXPECT_TRUE(ctx.DebugMode);  // nothing switches it off
}

// Distances count back from the end of the file, over the member itself and everything behind it.
// With the 193-byte trailer last, main starts 186994 + 193 = 187187 bytes before the end, boot
// another 10049 before that, at 197236, and the sound 27958 before boot, at 225194.
TEST(PayloadLayout, ShippedLengthsAndEmptyMembers) {
  EXPECT_EQ(MemberDistance(PayloadMember::Boot, 10049, 186994), 197236);
  EXPECT_EQ(MemberDistance(PayloadMember::Main, 10049, 186994), 187187);
  EXPECT_EQ(SoundDistance(10049, 186994), 225194);
  // Without boot code the sound lies right in front of the main archive.
  EXPECT_EQ(SoundDistance(0, 186994), MemberDistance(PayloadMember::Main, 0, 186994) + SoundLength);
  EXPECT_EQ(MemberLength(PayloadMember::Boot, 10049, 186994), 10049);
  EXPECT_EQ(MemberLength(PayloadMember::Main, 10049, 186994), 186994);
  // Two lengths at the 32-bit maximum add up to more than 32 bits can hold, so the sum has to be
  // formed in 64 bits.
  EXPECT_EQ(SoundDistance(INT32_MAX, INT32_MAX), 2LL * INT32_MAX + 193 + SoundLength);
}

using TrailerBytes = Workspace;

TEST_F(TrailerBytes, ReadsTheLastBytesAndWritesNothing) {
  struct Case {
    const char* Name;
    std::size_t FileSize;
    bool Read;
  };
  // 193 and 192 sit on either side of the limit: at 193 the trailer is the whole file and is read
  // from offset 0, at 192 there is no complete trailer.
  const Case cases[] = {{"long file", 100000, true}, {"trailer alone", 193, true}, {"short file", 192, false},
                        {"empty file", 0, false}};
  for (const Case& c : cases) {
    const Bytes file = Pattern(c.FileSize, 7);
    WriteBytes(Root + "/program", file);
    FlashContext ctx;
    ctx.ProgramPath = Root + "/program";
    // The fill value makes a partial read visible: when the call returns false, each byte must
    // still be 0x55.
    ctx.RawTrailer.fill(0x55);
    EXPECT_EQ(ReadTrailerBytes(ctx), c.Read) << c.Name;
    if (c.Read) {
      EXPECT_TRUE(std::equal(ctx.RawTrailer.begin(), ctx.RawTrailer.end(), file.end() - 193)) << c.Name;
    } else {
      for (std::uint8_t b : ctx.RawTrailer) ASSERT_EQ(b, 0x55) << c.Name;
    }
    EXPECT_TRUE(Listing(Cwd).empty()) << c.Name;
    EXPECT_TRUE(Listing(Private).empty()) << c.Name;
  }
}

TEST_F(TrailerBytes, MissingProgramLeavesTheTrailerAndCreatesNothing) {
  FlashContext ctx;
  ctx.ProgramPath = Root + "/missing";
  ctx.RawTrailer.fill(9);
  EXPECT_FALSE(ReadTrailerBytes(ctx));
  EXPECT_EQ(ctx.RawTrailer[0], 9);
  EXPECT_TRUE(Listing(Cwd).empty());
}

TEST_F(TrailerBytes, ReadsFromADirectoryNobodyCanWriteIn) {
  WriteBytes(Root + "/program", Pattern(1000, 2));
  FlashContext ctx;
  ctx.ProgramPath = Root + "/program";
  ctx.RawTrailer.fill(9);
  // Nobody can create a file in a directory that has been removed; a mode of 0500 would not stop root.
  std::filesystem::current_path(Root);
  std::filesystem::remove(Cwd);
  EXPECT_TRUE(ReadTrailerBytes(ctx));
  // The trailer of a 1000-byte file begins at offset 1000 - 193 = 807.
  EXPECT_EQ(ctx.RawTrailer[0], Pattern(1000, 2)[1000 - 193]);
}

using MemberCopy = Workspace;

// The copy runs in blocks of 2048 bytes, so the lengths lie on and around block borders: the sound
// is 13 * 2048 + 1334 = 27958 bytes, and 8192 is exactly four blocks. All cases share one target
// name, so each copy after the first has to replace the read-only file left by the one before.
TEST_F(MemberCopy, CopiesExactlyTheMember) {
  struct Case {
    const char* Name;
    std::int32_t Length;
    std::size_t Behind;  // bytes of the file behind the member
  };
  const Case cases[] = {
      {"sound: 13 blocks and 1334 bytes", SoundLength, 193},
      {"exactly 8192: the fifth block adds nothing", 8192, 193},
      {"one short of a block", 2047, 193},
      {"one past a block", 2049, 5000},
      {"empty", 0, 193},
  };
  for (const Case& c : cases) {
    // The odd front length of 3001 keeps the member off any block border of the source file, and a
    // copy that starts too early picks up bytes of another pattern.
    const Bytes front = Pattern(3001, 3);
    const Bytes member = Pattern(static_cast<std::size_t>(c.Length), 4);
    const Bytes behind = Pattern(c.Behind, 5);
    Bytes file = front;
    file.insert(file.end(), member.begin(), member.end());
    file.insert(file.end(), behind.begin(), behind.end());
    WriteBytes(Root + "/program", file);

    File program = File::OpenRead(Root + "/program");
    const std::string target = Private + "/member";
    // The distance covers the member and what lies behind it; for the sound case that is 27958 +
    // 193 = 28151.
    EXPECT_EQ(CopyPayloadMember(program, c.Length + static_cast<std::int64_t>(c.Behind), c.Length, target),
              c.Length)
        << c.Name;
    EXPECT_EQ(ReadBytes(target), member) << c.Name;
    EXPECT_TRUE(IsReadOnly(target)) << c.Name;
    // The copy closes the source it was handed, so a caller must reopen the program for the next
    // member.
    EXPECT_FALSE(program.IsOpen());
  }
}

TEST_F(MemberCopy, MemberCutOffByTheEndOfTheFileIsShorter) {
  const Bytes file = Pattern(3000, 6);
  WriteBytes(Root + "/program", file);
  // The member starts at 3000 - 2100 = 900, which leaves 2100 bytes for either length. The end of
  // the file is no error here: the return value tells how much was copied, and a caller has to
  // compare it with the length it asked for.
  for (std::int32_t length : {2500, 5000}) {
    File program = File::OpenRead(Root + "/program");
    const std::string target = Private + "/member";
    EXPECT_EQ(CopyPayloadMember(program, 2100, length, target), 2100);
    EXPECT_EQ(ReadBytes(target), Bytes(file.begin() + 900, file.end()));
  }
}

// A file size limit stands in for a full disk: the write fails part-way with a reason of its own.
TEST_F(MemberCopy, AShortWriteIsAnErrorWithItsReasonAndLeavesNoFile) {
  WriteBytes(Root + "/program", Pattern(20000, 6));
  const std::string target = Private + "/member";
  // The size limit applies to the whole process and cannot be raised again without privilege, so
  // it is set in a child. SIGXFSZ is ignored there because its default action would kill the child
  // before the write could return an error.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // 5000 falls inside the third 2048-byte block, after 4096 bytes have fitted, so a partial file
    // exists when the write fails.
    const rlimit limit{5000, 5000};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    int result = 1;
    try {
      File program = File::OpenRead(Root + "/program");
      CopyPayloadMember(program, 15000, 12000, target);
    } catch (const EInOutError& e) {
      const bool reason = std::string(e.what()).find("File too large") != std::string::npos;
      result = reason ? (std::filesystem::exists(target) ? 3 : 0) : 2;
    }
    ::_exit(result);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  // 1: no error at all; 2: an error without the reason; 3: the partial copy was left behind.
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(Listing(Private).empty());
}

// A distance of 1001 in a file of 1000 bytes would put the start at -1. The check comes before the
// target is created, so there is nothing to clean up.
TEST_F(MemberCopy, MemberInFrontOfTheFileIsRefusedBeforeCreating) {
  WriteBytes(Root + "/program", Pattern(1000, 6));
  File program = File::OpenRead(Root + "/program");
  EXPECT_THROW(CopyPayloadMember(program, 1001, 10, Private + "/member"), EInOutError);
  EXPECT_FALSE(std::filesystem::exists(Private + "/member"));
}

using Cleanup = Workspace;

TEST_F(Cleanup, RemovesReadOnlyLeftoversAndIgnoresMissingOnes) {
  const std::vector<std::string> leftovers = {
      Private + "/~W~T~F~9.WAV", Private + "/~1~Z~6~1.$$$", Private + "/~1~W~1~Z.$$$",
      Private + "/~1~W~1~X.$$$", Private + "/~1~Z~6~2.$$$", Private + "/~1~Z~6~Z.$$$",
      Private + "/main-stage.space",
  };  // the boot HEX file is missing
  for (const std::string& path : leftovers) {
    WriteBytes(path, {1, 2, 3});
    // The read-only mark is what finished copies carry, so cleanup has to cope with it.
    ASSERT_TRUE(SetReadOnlyHidden(path));
  }
  WriteBytes(Private + "/keep.txt", {1});
  DeleteTempFiles();
  // The unrelated file must survive, so deletion goes by name and does not empty the directory.
  EXPECT_EQ(Listing(Private), std::vector<std::string>{"keep.txt"});
  DeleteTempFiles();  // nothing left to remove: no error
}

// The utility writes nothing into the current directory, so whatever is there is the user's,
// whatever its name: the old trailer copy's name and the private directory's names alike.
TEST_F(Cleanup, LeavesTheCurrentDirectoryAlone) {
  const std::vector<std::string> names = {"~1~w~1~z.$$$", "~1~W~1~Z.$$$", "~1~Z~6~X.$$$", "~W~T~F~9.WAV",
                                          "main-stage.space"};
  for (const std::string& name : names) WriteBytes(Cwd + "/" + name, {7});
  DeleteTempFiles();
  std::vector<std::string> sorted = names;
  // Listing returns sorted names, so the expected list needs the same order.
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(Listing(Cwd), sorted);
  for (const std::string& name : names) EXPECT_EQ(ReadBytes(Cwd + "/" + name), Bytes{7}) << name;
}

// Following the link would let a planted name in the private directory delete or empty a file
// elsewhere.
TEST_F(Cleanup, RemovesALinkNotWhatItPointsTo) {
  WriteBytes(Root + "/target", {1});
  ASSERT_EQ(::symlink((Root + "/target").c_str(), (Private + "/~1~Z~6~2.$$$").c_str()), 0);
  DeleteTempFiles();
  EXPECT_TRUE(Listing(Private).empty());
  EXPECT_EQ(ReadBytes(Root + "/target"), Bytes{1});
}

}  // namespace
