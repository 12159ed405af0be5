// Where the fixed temporary names land, and the refusal of a private directory that is not ours.
#include "payload/temp_names.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "tests/payload/payload_test_support.h"
#include "platform/exceptions.h"

namespace {

using TempNames = Workspace;

TEST_F(TempNames, DriveNamesGoToThePrivateDirectoryOthersStayHere) {
  struct Case {
    const char* SystemName;
    std::string Path;
  };
  const Case cases[] = {
      {BootArchiveName, Private + "/~1~Z~6~Z.$$$"}, {BootHexName, Private + "/~1~Z~6~X.$$$"},
      {MainArchiveName, Private + "/~1~Z~6~1.$$$"}, {MainHexName, Private + "/~1~Z~6~2.$$$"},
      {OldTrailerName, Private + "/~1~W~1~Z.$$$"},  {"C:\\X.$$$", Private + "/X.$$$"},
      {SoundFileName, "~W~T~F~9.WAV"},              {TrailerCopyName, "~1~w~1~z.$$$"},
  };
  for (const Case& c : cases) EXPECT_EQ(MapTempName(c.SystemName), c.Path) << c.SystemName;
  EXPECT_THROW(MapTempName("c:\\sub\\x"), EInOutError);
  EXPECT_THROW(MapTempName("c:\\../x"), EInOutError);
}

TEST_F(TempNames, MissingDirectoryIsCreatedPrivateWhateverTheUmask) {
  const std::string dir = Root + "/made";
  SetPrivateTempDirectory(dir);
  const mode_t old = ::umask(0077 | 0700);
  EXPECT_EQ(MapTempName(BootHexName), dir + "/~1~Z~6~X.$$$");
  ::umask(old);
  struct stat st {};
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
  ASSERT_EQ(::symlink(elsewhere.c_str(), link.c_str()), 0);
  ASSERT_EQ(::mkdir(open.c_str(), 0700), 0);
  ASSERT_EQ(::chmod(open.c_str(), 0755), 0);
  WriteBytes(plain, {1});
  const Case cases[] = {{"symlink", link}, {"mode 0755", open}, {"a file", plain}, {"under a file", plain + "/d"}};
  for (const Case& c : cases) {
    SetPrivateTempDirectory(c.Path);
    EXPECT_THROW(MapTempName(MainArchiveName), EInOutError) << c.Name;
    EXPECT_NO_THROW(MapTempName(SoundFileName)) << c.Name;  // names without a drive need no directory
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
  const std::string fallback = "/tmp/pelmora-flash-" + std::to_string(::geteuid());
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
  if (saved) {
    ::setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
  } else {
    ::unsetenv("XDG_RUNTIME_DIR");
  }
}

TEST_F(TempNames, ADirectoryAnotherUtilityHoldsIsRefused) {
  const std::string dir = Root + "/shared";
  ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
  // Another utility of the same user, holding the directory.
  const int other = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  SetPrivateTempDirectory(dir);
  try {
    MapTempName(BootHexName);
    ADD_FAILURE() << "a directory in use was accepted";
  } catch (const EInOutError& e) {
    EXPECT_NE(std::string(e.what()).find("another pelmora-flash"), std::string::npos) << e.what();
  }
  ::close(other);
  EXPECT_EQ(MapTempName(BootHexName), dir + "/~1~Z~6~X.$$$");
}

}  // namespace
