// UUCP lock files: their names after the real device, the HDB format, live and dead holders.
#include "platform/posix/uucp_lock.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "platform/posix/device_path.h"
#include "tests/support/child_process.h"

namespace {

// Reads the file byte for byte. One that cannot be opened gives an empty string, so a missing lock
// fails the comparison instead of throwing.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class UucpLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The counter separates the tests within one process and the pid separates parallel runs, so
    // no test meets another's lock files.
    static int counter = 0;
    Dir = (std::filesystem::temp_directory_path() /
           ("pelmora-locks-" + std::to_string(::getpid()) + "-" + std::to_string(++counter)))
              .string();
    std::filesystem::create_directories(Dir);
  }
  void TearDown() override { std::filesystem::remove_all(Dir); }
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before the test goes on to Acquire.
  void WriteLock(const std::string& text) { std::ofstream(Dir + "/LCK..ttyUSB0", std::ios::binary) << text; }

  std::string Dir;
};

// Gives a pid that no longer exists. The wait matters: an unreaped child stays a zombie and its
// pid still counts as existing. The tests rely on the number not being reused at once.
pid_t DeadPid() {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return pid;
}

TEST(UucpLockName, NamedAfterThePathBelowDev) {
  EXPECT_EQ(UucpLockName("/dev/ttyUSB0"), "LCK..ttyUSB0");
  // Slashes below /dev turn into underscores. A path outside /dev keeps all its directories and
  // loses just the leading slash.
  EXPECT_EQ(UucpLockName("/dev/pts/3"), "LCK..pts_3");
  EXPECT_EQ(UucpLockName("/tmp/x/modem"), "LCK..tmp_x_modem");
}

TEST_F(UucpLockTest, TakenInHdbFormatAndRemovedOnRelease) {
  std::string file;
  {
    // The attempt owns the lock, so the inner block's end releases it; the path is copied out
    // first to be checked afterwards.
    UucpLock::Attempt a = UucpLock::Acquire(Dir, "/dev/ttyUSB0");
    ASSERT_TRUE(a.Lock);
    file = a.Lock->File();
    EXPECT_EQ(file, Dir + "/LCK..ttyUSB0");
    char expected[16];
    // Ten columns, right-aligned, then a newline: pid 4242 becomes six spaces, the four digits and
    // the line end.
    std::snprintf(expected, sizeof expected, "%10d\n", static_cast<int>(::getpid()));
    EXPECT_EQ(Slurp(file), expected);
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Dir), std::filesystem::directory_iterator()), 1);
  }
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(UucpLockTest, ALiveHoldersLockIsRespectedAndLeftAlone) {
  LiveProcess holder;
  // Padded, unpadded, and followed by further lines: the pid has to be found in each.
  for (const std::string format : {"%10d\n", "%d\n", "%d\nminicom\nhost\n"}) {
    char text[64];
    std::snprintf(text, sizeof text, format.c_str(), static_cast<int>(holder.Pid));
    WriteLock(text);
    UucpLock::Attempt a = UucpLock::Acquire(Dir, "/dev/ttyUSB0");
    EXPECT_FALSE(a.Lock) << format;
    EXPECT_EQ(a.HolderPid, holder.Pid) << format;
    EXPECT_EQ(Slurp(Dir + "/LCK..ttyUSB0"), text);
  }
}

TEST_F(UucpLockTest, ADeadHoldersLockIsReplaced) {
  const pid_t dead = DeadPid();
  // The holder's pid is written once as text and once as the raw bytes of a pid_t. The lock taken
  // in the first round is released at the end of that round.
  for (bool binary : {false, true}) {
    if (binary) {
      std::ofstream(Dir + "/LCK..ttyUSB0", std::ios::binary).write(reinterpret_cast<const char*>(&dead), sizeof dead);
    } else {
      char text[16];
      std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(dead));
      WriteLock(text);
    }
    UucpLock::Attempt a = UucpLock::Acquire(Dir, "/dev/ttyUSB0");
    ASSERT_TRUE(a.Lock) << binary;
    EXPECT_EQ(ReadLockPid(a.Lock->File()), ::getpid());
  }
}

TEST_F(UucpLockTest, AnEmptyLockBeingWrittenIsNotTakenOver) {
  WriteLock("");
  UucpLock::Attempt a = UucpLock::Acquire(Dir, "/dev/ttyUSB0");
  EXPECT_FALSE(a.Lock);
  // -1 stands for a lock whose holder cannot be read, unlike the 0 given when no lock file could
  // be made at all.
  EXPECT_EQ(a.HolderPid, -1);
}

// The lock directory is everybody's: what someone placed at the lock's name refuses the port with
// its reason, at once, and is left where it is. Each attempt runs in a child that a hang would
// leave to its alarm.
TEST_F(UucpLockTest, WhatIsNoLockFileRefusesThePortWithoutWaiting) {
  const std::string file = Dir + "/LCK..ttyUSB0";
  const std::string real = Dir + "/elsewhere";
  // The link's target holds a well-formed pid, so following the link would yield 1 where the test
  // expects -1.
  std::ofstream(real) << "     1\n";
  struct Case {
    const char* Kind;
    std::function<int()> Place;
  };
  // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here.
  const Case cases[] = {
      {"a FIFO", [&] { return ::mkfifo(file.c_str(), 0666); }},
      {"a directory", [&] { return ::mkdir(file.c_str(), 0777); }},
      {"a symbolic link", [&] { return ::symlink(real.c_str(), file.c_str()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Kind);
    std::filesystem::remove_all(file);
    ASSERT_EQ(c.Place(), 0);
    const pid_t child = ::fork();
    // The child leaves through _exit, so it never runs the remaining tests; its verdict travels in
    // the exit status. Death by the alarm signal makes WIFEXITED false.
    if (child == 0) {
      ::alarm(20);
      const UucpLock::Attempt a = UucpLock::Acquire(Dir, "/dev/ttyUSB0");
      const bool right = !a.Lock && a.Refusal == "its lock file " + file + " is " + c.Kind + ", not a lock file";
      ::_exit(right ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(ReadLockPid(file), -1);
    // symlink_status looks at the entry itself, so the link is checked and not its target.
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(file)));
  }
}

TEST_F(UucpLockTest, ADirectoryThatRefusesTheFileMeansNoLock) {
  UucpLock::Attempt a = UucpLock::Acquire(Dir + "/missing", "/dev/ttyUSB0");
  EXPECT_FALSE(a.Lock);
  EXPECT_EQ(a.HolderPid, 0);
  EXPECT_FALSE(UucpLock::Acquire("", "/dev/ttyUSB0").Lock);
}

TEST_F(UucpLockTest, TheDirectoryComesFromTheEnvironmentForTests) {
  const char* old = std::getenv("PELMORA_LOCK_DIR");
  // Copied because setenv may invalidate the pointer getenv returned.
  const std::string saved = old ? old : "";
  ::setenv("PELMORA_LOCK_DIR", Dir.c_str(), 1);
  EXPECT_EQ(UucpLockDirectory(), Dir);
  ::unsetenv("PELMORA_LOCK_DIR");
  const std::string machine = UucpLockDirectory();
  EXPECT_TRUE(machine.empty() || machine == "/var/lock");
  if (old) ::setenv("PELMORA_LOCK_DIR", saved.c_str(), 1);
}

TEST(ProcessName, ReadFromProc) {
  // Linux keeps 15 characters of a process name, here "platform_uucp_l", so the check depends on
  // the test binary's file name.
  EXPECT_EQ(ProcessName(::getpid()), std::string("platform_uucp_lock_test").substr(0, 15));
  EXPECT_EQ(ProcessName(DeadPid()), "");
}

}  // namespace
