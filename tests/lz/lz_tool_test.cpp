// pelmora-lz end to end, run as a program.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/lz/lz_test_support.h"

namespace {

// Status keeps -1 when the program was not started or did not exit normally, so it can't be taken
// for a real exit code.
struct ToolRun {
  int Status = -1;
  std::string Out;  // stdout and stderr
};

// Wraps the text in single quotes for the shell. A quote inside closes the string, adds an escaped
// quote and opens it again: it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += (c == '\'') ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// The arguments go to the shell as they stand, so callers must put paths through Quote first.
ToolRun RunTool(const std::string& args) {
  const char* bin = std::getenv("PELMORA_BIN");
  ToolRun run;
  if (bin == nullptr) {
    // ADD_FAILURE marks the test failed but does not return, hence the explicit return.
    ADD_FAILURE() << "PELMORA_BIN is not set";
    return run;
  }
  const std::string command = Quote(std::string(bin) + "/pelmora-lz") + " " + args + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[512];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.Out.append(buffer, n);
  // The pipe is read to its end first; otherwise a tool with much output could block on a full
  // pipe. pclose gives a wait status, which has to be unpacked to get the exit code.
  const int status = ::pclose(pipe);
  run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST(PelmoraLzTool, CompressListAndExpandRoundTrip) {
  ScratchDirectory dir{"pelmora-lz-test"};
  const Bytes content = IntelHexLikeBytes(45000, 8);
  WriteBytes(dir.File("BOOT.HEX"), content);

  ToolRun run = RunTool("compress " + Quote(dir.File("BOOT.HEX")) + " " + Quote(dir.File("boot.lz")));
  // Fatal, since the later steps need the archive.
  ASSERT_EQ(run.Status, 0) << run.Out;

  run = RunTool("list " + Quote(dir.File("boot.lz")));
  EXPECT_EQ(run.Status, 0) << run.Out;
  EXPECT_NE(run.Out.find("stored name:        BOOT.HEX"), std::string::npos) << run.Out;
  EXPECT_NE(run.Out.find("uncompressed size:  45000"), std::string::npos) << run.Out;

  run = RunTool("expand " + Quote(dir.File("boot.lz")) + " " + Quote(dir.File("copy.hex")));
  EXPECT_EQ(run.Status, 0) << run.Out;
  EXPECT_NE(run.Out.find("45000 bytes written"), std::string::npos) << run.Out;
  EXPECT_EQ(ReadBytes(dir.File("copy.hex")), content);

  // Without OUT the name comes from the archive, so BOOT.HEX must reappear beside it. Removing it
  // first proves that the tool wrote it.
  std::filesystem::remove(dir.File("BOOT.HEX"));
  run = RunTool("expand " + Quote(dir.File("boot.lz")));
  EXPECT_EQ(run.Status, 0) << run.Out;
  EXPECT_NE(run.Out.find(dir.File("BOOT.HEX")), std::string::npos) << run.Out;
  EXPECT_EQ(ReadBytes(dir.File("BOOT.HEX")), content);
}

TEST(PelmoraLzTool, FailuresSayWhatAndExitNonZero) {
  ScratchDirectory dir{"pelmora-lz-test"};
  WriteBytes(dir.File("plain.txt"), Bytes(5, 'x'));
  struct Case {
    std::string Args;
    int Status;
    std::string Says;
  };
  const Case cases[] = {
      {"expand " + Quote(dir.File("missing.hex")) + " " + Quote(dir.File("out")), 1, "missing.he~"},
      {"expand " + Quote(dir.File("plain.txt")), 1, "specified for both Input and Output"},
      {"compress " + Quote(dir.File("plain.txt")) + " " + Quote(dir.File("PLAIN.TXT")), 1, "specified for both"},
      {"list " + Quote(dir.File("plain.txt")), 1, "pelmora-lz: list: " + dir.File("plain.txt") + " is not an LZ archive"},
      {"list " + Quote(dir.File("missing")), 1, "No such file"},
      {"frobnicate a b", 2, "pelmora-lz: unknown command \"frobnicate\"; the commands are expand, compress and list"},
      {"frobnicate", 2, "unknown command \"frobnicate\""},
      {"compress a", 2, "pelmora-lz: wrong number of files for compress\nusage: pelmora-lz expand [--force] IN [OUT]"},
      {"", 2, "pelmora-lz: missing command\nusage:"},
      {"list a b", 2, "Try 'pelmora-lz --help'."},
      {"--help", 0, "pelmora-lz expand [--force] IN [OUT]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Args);
    const ToolRun run = RunTool(c.Args);
    EXPECT_EQ(run.Status, c.Status) << run.Out;
    EXPECT_NE(run.Out.find(c.Says), std::string::npos) << run.Out;
  }
  EXPECT_FALSE(std::filesystem::exists(dir.File("out")));
}

// Without OUT the stored name chooses the file: one already there is the user's, not the archive's.
TEST(PelmoraLzTool, ExpandKeepsAFileOfTheStoredNameUnlessForced) {
  ScratchDirectory dir{"pelmora-lz-test"};
  const Bytes content = IntelHexLikeBytes(3000, 5);
  WriteBytes(dir.File("BOOT.HEX"), content);
  ASSERT_EQ(RunTool("compress " + Quote(dir.File("BOOT.HEX")) + " " + Quote(dir.File("boot.lz"))).Status, 0);
  const Bytes own(7, 'o');
  WriteBytes(dir.File("BOOT.HEX"), own);

  ToolRun run = RunTool("expand " + Quote(dir.File("boot.lz")));
  EXPECT_EQ(run.Status, 1) << run.Out;
  EXPECT_EQ(run.Out, "pelmora-lz: expand: " + dir.File("BOOT.HEX") + " exists; give OUT, or --force to replace it\n");
  EXPECT_EQ(ReadBytes(dir.File("BOOT.HEX")), own);

  run = RunTool("expand --force " + Quote(dir.File("boot.lz")));
  EXPECT_EQ(run.Status, 0) << run.Out;
  EXPECT_EQ(ReadBytes(dir.File("BOOT.HEX")), content);
}

}  // namespace
