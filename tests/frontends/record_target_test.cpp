// Where --record may write: a trace of ours, an empty or new file, the null device; never the
// firmware, the program, a file of the user's, a directory or a device, and those refused before
// any port is opened, with the file left as it was.
#include "frontends/record_target.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "frontends/program_start.h"
#include "platform/program_file.h"
#include "tests/support/scratch_directory.h"
#include "trace/trace_format.h"

namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class RecordTarget : public ::testing::Test {
 protected:
  std::string At(const std::string& name) const { return (Scratch.Path() / name).string(); }
  void Write(const std::string& name, const std::string& text) const { std::ofstream(At(name), std::ios::binary) << text; }

  ScratchDirectory Scratch{"pelmora-record"};
};

TEST_F(RecordTarget, OnlyATraceOfOursAnEmptyOrANewFileIsTaken) {
  const std::string firmware = At("x.bin");
  Write("x.bin", std::string(4096, '\x7f'));
  ASSERT_EQ(::link(firmware.c_str(), At("hard-link.bin").c_str()), 0);
  ASSERT_EQ(::symlink(firmware.c_str(), At("soft-link.bin").c_str()), 0);
  Write("old.trace", TraceHeaderLine("pelmora-flash 1.0.0") + "\n{\"t\":0,\"k\":\"step\",\"step\":1}\n");
  Write("sim.trace", TraceHeaderLine("pelmora-modem-sim 1.0.0") + "\n");
  Write("notes.txt", "my notes\n");
  Write("empty", "");
  ASSERT_EQ(::mkfifo(At("fifo").c_str(), 0600), 0);
  ::mkdir(At("folder").c_str(), 0700);
  struct Case {
    std::string Path;
    std::string Refusal;  // "" when the trace may go there
  };
  const Case cases[] = {
      {firmware, "it is the firmware file"},
      {At("folder/../x.bin"), "it is the firmware file"},
      {At("hard-link.bin"), "it is the firmware file"},
      {At("soft-link.bin"), "it is the firmware file"},
      {ProgramFile(), "it is this program's own file"},
      {At("notes.txt"), "it is not a trace of pelmora-flash (only a trace or an empty file is replaced)"},
      {At("sim.trace"), "it is not a trace of pelmora-flash (only a trace or an empty file is replaced)"},
      {At("folder"), "it is a directory, not a file"},
      {At("fifo"), "it is a FIFO, not a file"},
      {"/dev/zero", "it is a character device, not a file"},
      {At("missing/run.trace"), "No such file or directory"},
      {"/dev/null", ""},
      {At("old.trace"), ""},
      {At("empty"), ""},
      {At("new.trace"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Path);
    const std::string before = std::filesystem::is_regular_file(c.Path) ? Slurp(c.Path) : "";
    EXPECT_EQ(RecordTargetRefusal(c.Path, firmware, ProgramFile()), c.Refusal);
    if (std::filesystem::is_regular_file(c.Path)) {
      EXPECT_EQ(Slurp(c.Path), before);
    }
  }
  EXPECT_TRUE(std::filesystem::is_regular_file(At("new.trace")));
}

// The program refuses such a --record as it refuses a command line: exit status 2, the reason on
// stderr, the JSON outcome when asked for, and the firmware whole.
TEST_F(RecordTarget, TheProgramRefusesItBeforeAnyRun) {
  Write("x.bin", std::string(4096, '\x7f'));
  std::ostringstream out;
  std::ostringstream err;
  std::streambuf* oldOut = std::cout.rdbuf(out.rdbuf());
  std::streambuf* oldErr = std::cerr.rdbuf(err.rdbuf());
  ProgramOptions options;
  const auto status = ReadCommandLine(
      {"--headless", "--json", "--firmware=" + At("x.bin"), "--record=" + At("x.bin")}, options);
  std::cout.rdbuf(oldOut);
  std::cerr.rdbuf(oldErr);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 2);
  const std::string problem = "--record " + At("x.bin") + ": it is the firmware file";
  EXPECT_EQ(err.str(), "pelmora-flash: " + problem + "\n");
  EXPECT_NE(out.str().find("\"type\":\"outcome\""), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("\"error\":\"" + problem + "\""), std::string::npos) << out.str();
  EXPECT_EQ(Slurp(At("x.bin")), std::string(4096, '\x7f'));
}

}  // namespace
