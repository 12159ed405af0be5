// The runtime directory the program points itself at when the system's is missing or not ours:
// under $TMPDIR, a fixed name when that is ours, else one made for the process and gone with it.
#include "platform/runtime_dir.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/private_directory.h"
#include "tests/support/scratch_directory.h"

namespace {

constexpr uid_t Nobody = 65534;

class RuntimeDir : public ::testing::Test {
 protected:
  // Runs body in a child of its own, whose environment and static state die with it: what it
  // wrote to Said comes back.
  std::string InChild(const std::function<std::string()>& body) {
    const std::string said = (Dir / "said").string();
    const pid_t child = ::fork();
    if (child == 0) {
      std::ofstream(said) << body();
      std::exit(0);  // as the program ends: what it made goes
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::ifstream in(said);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  std::string Fixed() const { return (Tmp / ("pelmora-flash-runtime-" + std::to_string(::geteuid()))).string(); }

  ScratchDirectory Scratch{"pelmora-runtime"};
  std::filesystem::path Dir = Scratch.Path();
  std::filesystem::path Tmp = Dir / "tmp";
  void SetUp() override {
    std::filesystem::create_directory(Tmp);
    ::setenv("TMPDIR", Tmp.c_str(), 1);
  }
  void TearDown() override { ::unsetenv("TMPDIR"); }
};

// Missing, not a directory, or another user's: each is replaced by ours under $TMPDIR; the
// private directory of the files follows it there, never to a fixed name under /tmp.
TEST_F(RuntimeDir, ARuntimeDirectoryThatIsNotOursIsReplacedUnderTmpdir) {
  const std::string foreign = (Dir / "foreign").string();
  ASSERT_EQ(::mkdir(foreign.c_str(), 0700), 0);
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(foreign.c_str(), Nobody, Nobody), 0);
  }
  for (const std::string& given : {std::string(), (Dir / "missing").string(), foreign}) {
    if (given == foreign && !root) {
      continue;
    }
    SCOPED_TRACE(given);
    const std::string chosen = InChild([&] {
      if (given.empty()) {
        ::unsetenv("XDG_RUNTIME_DIR");
      } else {
        ::setenv("XDG_RUNTIME_DIR", given.c_str(), 1);
      }
      EnsurePrivateRuntimeDir();
      return std::string(std::getenv("XDG_RUNTIME_DIR")) + "\n" + DefaultPrivateDirectory("pelmora-flash");
    });
    EXPECT_EQ(chosen, Fixed() + "\n" + Fixed() + "/pelmora-flash");
  }
  // Without one at all, the files' fallback is under $TMPDIR too.
  ::setenv("XDG_RUNTIME_DIR", (Dir / "missing").c_str(), 1);
  EXPECT_EQ(DefaultPrivateDirectory("pelmora-flash"), (Tmp / ("pelmora-flash-" + std::to_string(::geteuid()))).string());
  ::unsetenv("XDG_RUNTIME_DIR");
}

// Another user holds the fixed name: each run makes a directory of its own, the same one for the
// whole run, and leaves nothing behind, whatever was put in it.
TEST_F(RuntimeDir, ADirectoryMadeInPlaceOfATakenNameGoesWithTheProgram) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs to hand a directory to another user";
  ASSERT_EQ(::mkdir(Fixed().c_str(), 0700), 0);
  ASSERT_EQ(::chown(Fixed().c_str(), Nobody, Nobody), 0);
  for (int run = 0; run < 2; ++run) {
    const std::string made = InChild([] {
      ::unsetenv("XDG_RUNTIME_DIR");
      EnsurePrivateRuntimeDir();
      const std::string first = std::getenv("XDG_RUNTIME_DIR");
      EnsurePrivateRuntimeDir();
      if (first != std::getenv("XDG_RUNTIME_DIR")) return std::string("two directories");
      ::mkdir((first + "/pelmora-flash").c_str(), 0700);
      std::ofstream(first + "/pelmora-flash/file") << "x";
      ::symlink("/etc/passwd", (first + "/link").c_str());
      return first;
    });
    EXPECT_EQ(made.rfind((Tmp / "pelmora-flash-runtime-").string(), 0), 0u) << made;
    EXPECT_NE(made, Fixed());
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(made))) << made;
  }
  EXPECT_TRUE(std::filesystem::exists("/etc/passwd"));
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(Tmp)) left.push_back(entry.path().string());
  EXPECT_EQ(left, std::vector<std::string>{Fixed()});
}

}  // namespace
