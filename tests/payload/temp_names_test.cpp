// Where the fixed temporary names land, and the refusal of a private directory that is not ours.
#include "payload/temp_names.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "tests/payload/payload_test_support.h"
#include "platform/exceptions.h"
#include "platform/process_signals.h"

namespace {

using TempNames = Workspace;

// Turns the fixed temporary names into paths inside a private directory and checks where that
// directory comes from and when it is refused. A directory set explicitly is used directly, while
// one taken from the environment gets a separate run directory for each process. That run
// directory is made on the first mapped name, after leftovers of dead runs are swept, and goes
// away when the process ends. The directory choice and the environment are process-wide, so the
// tests put back what they change.
TEST_F(TempNames, EveryNameGoesToThePrivateDirectory) {
  struct Case {
    const char* SystemName;
    std::string Path;
  };
  const Case cases[] = {
      {BootArchiveName, Private + "/~1~Z~6~Z.$$$"}, {BootHexName, Private + "/~1~Z~6~X.$$$"},
      {MainArchiveName, Private + "/~1~Z~6~1.$$$"}, {MainHexName, Private + "/~1~Z~6~2.$$$"},
      {OldTrailerName, Private + "/~1~W~1~Z.$$$"},  {"C:\\X.$$$", Private + "/X.$$$"},
      {SoundFileName, Private + "/~W~T~F~9.WAV"},   {"X.$$$", Private + "/X.$$$"},
  };
  for (const Case& c : cases) EXPECT_EQ(MapTempName(c.SystemName), c.Path) << c.SystemName;
  // Only a plain file name may follow the drive prefix; a separator or a step upwards could lead
  // out of the private directory.
  EXPECT_THROW(MapTempName("c:\\sub\\x"), EInOutError);
  EXPECT_THROW(MapTempName("c:\\../x"), EInOutError);
  for (const char* bad : {"", "..", "sub/x", "d:\\x"}) EXPECT_THROW(MapTempName(bad), EInOutError) << bad;
}

TEST_F(TempNames, MissingDirectoryIsCreatedPrivateWhateverTheUmask) {
  const std::string dir = Root + "/made";
  SetPrivateTempDirectory(dir);
  // This umask is 0777 and would strip every bit from a new directory, so asking mkdir for 0700 is
  // not enough to end up with mode 0700.
  const mode_t old = ::umask(0077 | 0700);
  EXPECT_EQ(MapTempName(BootHexName), dir + "/~1~Z~6~X.$$$");
  ::umask(old);
  struct stat st {};
  // lstat does not follow links, so a link to a directory would not pass for the directory itself.
  ASSERT_EQ(::lstat(dir.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0700u);
}

TEST_F(TempNames, RefusesADirectoryThatIsNotPrivate) {
  const std::string elsewhere = Root + "/elsewhere";
  ASSERT_EQ(::mkdir(elsewhere.c_str(), 0700), 0);
  struct Case {
    const char* Name;
    std::string Path;
  };
  const std::string link = Root + "/link";
  const std::string open = Root + "/open";
  const std::string plain = Root + "/plain";
  // The link's target is a proper 0700 directory, so being a link is the only ground for refusing
  // it.
  ASSERT_EQ(::symlink(elsewhere.c_str(), link.c_str()), 0);
  ASSERT_EQ(::mkdir(open.c_str(), 0700), 0);
  // The mode is set with chmod because the umask could narrow what mkdir is given.
  ASSERT_EQ(::chmod(open.c_str(), 0755), 0);
  WriteBytes(plain, {1});
  const Case cases[] = {{"symlink", link}, {"mode 0755", open}, {"a file", plain}, {"under a file", plain + "/d"}};
  for (const Case& c : cases) {
    SetPrivateTempDirectory(c.Path);
    EXPECT_THROW(MapTempName(MainArchiveName), EInOutError) << c.Name;
    // A second name is tried to show that a refusal is not forgotten after the first call.
    EXPECT_THROW(MapTempName(SoundFileName), EInOutError) << c.Name;
  }
  EXPECT_TRUE(Listing(elsewhere).empty());
}

TEST_F(TempNames, ChoiceOfDirectory) {
  SetPrivateTempDirectory("");
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  const std::string savedRuntime = saved ? saved : "";
  const std::string runtime = Root + "/runtime";
  ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);

  ::setenv("PELMORA_TEMP_DIR", (Root + "/env").c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  EXPECT_EQ(PrivateTempDirectory(), Root + "/env");
  ::unsetenv("PELMORA_TEMP_DIR");
  EXPECT_EQ(PrivateTempDirectory(), runtime + "/pelmora-flash");
  // A runtime directory that is not an absolute path, or missing, is passed over.
  const std::string tmp = Root + "/tmp";
  ASSERT_EQ(::mkdir(tmp.c_str(), 0700), 0);
  ::setenv("TMPDIR", tmp.c_str(), 1);
  const std::string fallback = tmp + "/pelmora-flash-" + std::to_string(::geteuid());
  const bool fallbackExisted = std::filesystem::exists(fallback);
  for (const std::string& bad : {std::string("relative/run"), Root + "/missing"}) {
    ::setenv("XDG_RUNTIME_DIR", bad.c_str(), 1);
    const std::string chosen = [] {
      try {
        return PrivateTempDirectory();
      } catch (const EInOutError& e) {
        return std::string(e.what());  // a hostile /tmp entry: refused, which is also right
      }
    }();
    EXPECT_NE(chosen.find(fallback), std::string::npos) << bad;
  }
  if (!fallbackExisted) ::rmdir(fallback.c_str());
  ::unsetenv("TMPDIR");
  if (saved) {
    ::setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
  } else {
    ::unsetenv("XDG_RUNTIME_DIR");
  }
}

// Copies of one user's utility each keep their files in an instance directory of their own.
class InstanceDirs : public TempNames {
 protected:
  void SetUp() override {
    TempNames::SetUp();
    Base = Root + "/base";
    SetPrivateTempDirectory("");
    ::setenv("PELMORA_TEMP_DIR", Base.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("PELMORA_TEMP_DIR");
    TempNames::TearDown();
  }
  std::vector<std::string> InstancesLeft() const {
    std::vector<std::string> names;
    for (const std::string& name : Listing(Base)) {
      // Searching backwards from position 0 can only match at the start, so this is a prefix test.
      if (name.rfind("run.", 0) == 0) names.push_back(name);
    }
    return names;
  }
  std::string Base;
};

TEST_F(InstanceDirs, DeadCopiesAreSweptLiveOnesKeptAndEachRunHasItsOwnDirectory) {
  ASSERT_EQ(::mkdir(Base.c_str(), 0700), 0);
  // A copy that was killed mid-run left its marked directory and a read-only HEX file behind.
  ASSERT_EQ(::mkdir((Base + "/run.dead01").c_str(), 0700), 0);
  WriteBytes(Base + "/run.dead01/" + RunMarkName, ToBytes(RunMarkText));
  WriteBytes(Base + "/run.dead01/~1~Z~6~X.$$$", {1, 2});
  ASSERT_EQ(::chmod((Base + "/run.dead01/~1~Z~6~X.$$$").c_str(), 0444), 0);
  // Folders of the user's that only look like ours: no mark, a mark of other content, a mark
  // that is a directory, or a link to our mark elsewhere.
  const std::vector<std::string> users = {"run.photos", "run.other", "run.dirmark", "run.linked"};
  for (const std::string& name : users) ASSERT_EQ(::mkdir((Base + "/" + name).c_str(), 0700), 0);
  WriteBytes(Base + "/run.photos/holiday.jpg", {0xFF, 0xD8});
  WriteBytes(Base + "/run.other/" + RunMarkName, ToBytes(std::string(RunMarkText) + "and more\n"));
  ASSERT_EQ(::mkdir((Base + "/run.dirmark/" + RunMarkName).c_str(), 0700), 0);
  ASSERT_EQ(::symlink((Base + "/run.dead01/" + RunMarkName).c_str(), (Base + "/run.linked/" + RunMarkName).c_str()), 0);
  // A copy still running holds its lock.
  ASSERT_EQ(::mkdir((Base + "/run.live01").c_str(), 0700), 0);
  WriteBytes(Base + "/run.live01/~1~Z~6~2.$$$", {3});
  const int live = ::open((Base + "/run.live01").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(live, 0);
  ASSERT_EQ(::flock(live, LOCK_EX | LOCK_NB), 0);
  WriteBytes(Base + "/notes.txt", {4});

  const std::string path = MapTempName(BootHexName);
  const std::string own = RunTempDirectory();
  EXPECT_EQ(path, own + "/~1~Z~6~X.$$$");
  EXPECT_EQ(own.rfind(Base + "/run.", 0), 0u) << own;
  struct stat st {};
  ASSERT_EQ(::lstat(own.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_EQ(MapTempName(MainHexName), own + "/~1~Z~6~2.$$$");  // one directory for the whole run

  const std::vector<std::string> left = Listing(Base);
  EXPECT_EQ(std::count(left.begin(), left.end(), "run.dead01"), 0);
  EXPECT_EQ(std::count(left.begin(), left.end(), "run.live01"), 1);
  EXPECT_EQ(std::count(left.begin(), left.end(), "notes.txt"), 1);
  for (const std::string& name : users) EXPECT_EQ(std::count(left.begin(), left.end(), name), 1) << name;
  EXPECT_EQ(Listing(Base + "/run.photos"), std::vector<std::string>{"holiday.jpg"});
  // The run's own directory carries the mark from the start.
  EXPECT_EQ(ReadBytes(own + "/" + RunMarkName), ToBytes(RunMarkText));
  EXPECT_EQ(Listing(Base + "/run.live01"), std::vector<std::string>{"~1~Z~6~2.$$$"});
  ::close(live);
}

// Another copy holding the private directory for ever (stopped mid-sweep) keeps a start waiting
// only until a stop is asked for; the start then ends with the reason. The child's alarm ends a
// wait that nothing else would.
TEST_F(InstanceDirs, AStopEndsTheWaitForAnotherCopy) {
  ASSERT_EQ(::mkdir(Base.c_str(), 0700), 0);
  const int held = ::open(Base.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(held);  // the lock stays the parent's
    ::alarm(20);
    HoldStopSignals();
    ::raise(SIGTERM);
    try {
      RunTempDirectory();
    } catch (const EInOutError& e) {
      std::exit(std::string(e.what()).find("a stop was asked for") != std::string::npos ? 0 : 4);
    }
    std::exit(3);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ::close(held);
  EXPECT_TRUE(InstancesLeft().empty());
}

TEST_F(InstanceDirs, AProcessRemovesItsDirectoryWhenItEnds) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const std::string path = MapTempName(MainHexName);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0400);
    // std::exit runs the exit handlers, which _exit would skip, and does not destroy the fixture,
    // so the parent's workspace survives. The 0400 file left inside shows that the directory is
    // removed even when it is not empty.
    std::exit(fd >= 0 ? 0 : 3);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(InstancesLeft().empty());
}

}  // namespace
