// The termios line on pseudo-terminals: what opening sets up and locks, why it refuses, that an
// open starts with nothing from before, that a purge takes back what has not gone out, that a
// close lets queued bytes out without hanging on a held line, and what a hang-up is called.
#include "platform/posix/termios_line.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "platform/posix/device_path.h"
#include "platform/posix/tty_failure.h"
#include "platform/posix/uucp_lock.h"
#include "platform/serial/serial_open_error.h"
#include "tests/support/child_process.h"

namespace {

struct Pty {
  Pty() {
    Master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (Master >= 0 && ::grantpt(Master) == 0 && ::unlockpt(Master) == 0) Slave = ::ptsname(Master);
    termios t{};
    ::tcgetattr(Master, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(Master, TCSANOW, &t);
  }
  ~Pty() { CloseMaster(); }
  void CloseMaster() {
    if (Master >= 0) ::close(Master);
    Master = -1;
  }
  // Everything the line sends until want bytes came or the line was quiet for a second.
  std::string Read(std::size_t want) const {
    std::string got;
    char buffer[65536];
    while (got.size() < want) {
      pollfd p{Master, POLLIN, 0};
      if (::poll(&p, 1, 1000) <= 0) break;
      const ssize_t n = ::read(Master, buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
  }
  int Master = -1;
  std::string Slave;
};

class TermiosLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int counter = 0;
    Dir = (std::filesystem::temp_directory_path() /
           ("pelmora-termios-" + std::to_string(::getpid()) + "-" + std::to_string(++counter)))
              .string();
    std::filesystem::create_directories(Dir + "/locks");
    ::setenv("PELMORA_LOCK_DIR", (Dir + "/locks").c_str(), 1);
    ASSERT_FALSE(P.Slave.empty());
    Link = Dir + "/modem";
    std::filesystem::create_symlink(P.Slave, Link);
    LockFile = Dir + "/locks/" + UucpLockName(P.Slave);
  }
  void TearDown() override {
    ::unsetenv("PELMORA_LOCK_DIR");
    std::filesystem::remove_all(Dir);
  }

  Pty P;
  std::string Dir;
  std::string Link;
  std::string LockFile;
};

TEST_F(TermiosLineTest, OpensRaw8N1WithFlowControlLockedUnderTheRealDevice) {
  {
    TermiosLine line(2, Link, SerialSettings{});
    EXPECT_EQ(line.Name(), "COM2 (" + Link + ")");
    EXPECT_EQ(line.ResolvedPath(), P.Slave);
    EXPECT_EQ(line.LockFile(), LockFile);
    EXPECT_EQ(ReadLockPid(LockFile), ::getpid());
    EXPECT_EQ(UucpLockName(P.Slave).rfind("LCK..pts_", 0), 0u);
    termios t{};
    ASSERT_EQ(::tcgetattr(line.Fd(), &t), 0);
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB), 0u);
    EXPECT_NE(t.c_cflag & CRTSCTS, 0u);
    EXPECT_NE(t.c_cflag & CLOCAL, 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(::cfgetospeed(&t), static_cast<speed_t>(B115200));
    EXPECT_NE(::fcntl(line.Fd(), F_GETFL) & O_NONBLOCK, 0);
    line.SetBaud(9600);
    ASSERT_EQ(::tcgetattr(line.Fd(), &t), 0);
    EXPECT_EQ(::cfgetospeed(&t), static_cast<speed_t>(B9600));
    EXPECT_THROW(line.SetBaud(12345), Exception);

    // Both ways through the line; a pty's driver holds nothing back, so only our queue counts.
    line.Queue("AT\r");
    EXPECT_EQ(line.PendingOutput(), 3u);
    ASSERT_TRUE(line.WriteSome());
    EXPECT_EQ(line.PendingOutput(), 0u);
    EXPECT_EQ(P.Read(3), "AT\r");
    ASSERT_EQ(::write(P.Master, "OK\r\n", 4), 4);
    char buffer[16];
    pollfd p{line.Fd(), POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 2000), 1);
    EXPECT_EQ(std::string(buffer, line.ReadSome(buffer, sizeof buffer)), "OK\r\n");
    EXPECT_EQ(line.ReadSome(buffer, sizeof buffer), 0u);  // nothing waiting is not a failure
    EXPECT_FALSE(line.Failed());
  }
  EXPECT_FALSE(std::filesystem::exists(LockFile));
}

TEST_F(TermiosLineTest, ARelativePathIsTakenFromTheCurrentDirectory) {
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(Dir);
  std::string name;
  try {
    name = TermiosLine(2, "modem", SerialSettings{}).Name();
  } catch (const Exception& e) {
    name = e.what();
  }
  std::filesystem::current_path(before);
  EXPECT_EQ(name, "COM2 (" + Link + ")");
}

void WriteHdbLock(const std::string& file, pid_t pid) {
  char text[16];
  std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(pid));
  std::ofstream(file) << text;
}

TEST_F(TermiosLineTest, RefusalsCarryTheirKindAndReason) {
  LiveProcess holder;
  pid_t dead = ::fork();
  if (dead == 0) ::_exit(0);
  ::waitpid(dead, nullptr, 0);
  std::ofstream(Dir + "/plain") << "x";
  struct Case {
    const char* Name;
    std::function<void()> Arrange;
    std::string Path;
    std::optional<SerialOpenFailure> Kind;  // none: it opens
    std::string Reason;
  };
  int flockFd = -1;
  const Case cases[] = {
      {"missing", [] {}, Dir + "/none", SerialOpenFailure::Missing, "the device does not exist"},
      {"dangling link", [&] { std::filesystem::create_symlink(Dir + "/gone", Dir + "/dangling"); }, Dir + "/dangling",
       SerialOpenFailure::Missing, "the device does not exist"},
      {"live lock", [&] { WriteHdbLock(LockFile, holder.Pid); }, Link, SerialOpenFailure::InUse,
       "in use by PID " + std::to_string(holder.Pid) + " (" + ProcessName(holder.Pid) + ")"},
      {"stale lock", [&] { WriteHdbLock(LockFile, dead); }, Link, std::nullopt, ""},
      {"flock", [&] {
         flockFd = ::open(P.Slave.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
         ::flock(flockFd, LOCK_EX);
       }, Link, SerialOpenFailure::InUse, "in use by another program"},
      {"not a tty", [] {}, Dir + "/plain", SerialOpenFailure::Other, "not a serial port"},
  };
  for (const Case& c : cases) {
    c.Arrange();
    try {
      TermiosLine line(3, c.Path, SerialSettings{});
      EXPECT_FALSE(c.Kind) << c.Name << " opened";
      EXPECT_EQ(ReadLockPid(LockFile), ::getpid()) << c.Name;
    } catch (const SerialOpenError& e) {
      ASSERT_TRUE(c.Kind) << c.Name << ": " << e.what();
      EXPECT_EQ(e.Kind(), *c.Kind) << c.Name;
      EXPECT_EQ(e.Reason(), c.Reason) << c.Name;
      EXPECT_EQ(e.Path(), c.Path) << c.Name;
      EXPECT_EQ(std::string(e.what()), "cannot open COM3 (" + c.Path + "): " + c.Reason) << c.Name;
    }
    if (flockFd >= 0) ::close(flockFd);
    flockFd = -1;
    // A refusal leaves another program's lock as it was, and never one of ours behind.
    if (std::string(c.Name) == "live lock") {
      EXPECT_EQ(ReadLockPid(LockFile), holder.Pid);
    }
    std::filesystem::remove(LockFile);
  }
}

// Opens path as COM1 in a child that has given up root (root passes TIOCEXCL and file modes) and
// returns the refusal text, "opened" when it opened.
std::string OpenAsNobody(const std::string& path, const std::string& lockDir) {
  return RunAsNobody([&] {
    ::setenv("PELMORA_LOCK_DIR", lockDir.c_str(), 1);
    try {
      TermiosLine line(1, path, SerialSettings{});
    } catch (const Exception& e) {
      return std::string(e.what());
    }
    return std::string("opened");
  });
}

TEST_F(TermiosLineTest, ExclusiveModeKeepsOtherUsersOut) {
  // devpts gives the slave to root with mode 0600; the other user needs it open to them.
  ::chmod(P.Slave.c_str(), 0666);
  ::chmod(Dir.c_str(), 0755);
  // The other program writes no lock file here, so only the open itself can refuse it.
  const std::string noLocks = Dir + "/no-locks";
  std::filesystem::create_directories(noLocks);
  ::chmod(noLocks.c_str(), 0555);
  // Another program, that knows nothing of our claim: the open itself is refused.
  auto otherProgramOpens = [&] {
    return RunAsNobody([&] {
      const int fd = ::open(P.Slave.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
      const int err = errno;
      if (fd >= 0) ::close(fd);
      return fd >= 0 ? std::string("opened") : std::string(std::strerror(err));
    });
  };
  {
    TermiosLine line(1, P.Slave, SerialSettings{});
    EXPECT_EQ(otherProgramOpens(), std::strerror(EBUSY));
    // Another copy of this utility, under another user, is refused by the claim before it opens.
    EXPECT_EQ(OpenAsNobody(P.Slave, noLocks), "cannot open COM1 (" + P.Slave + "): in use by another copy of this utility");
  }
  EXPECT_EQ(otherProgramOpens(), "opened");
  EXPECT_EQ(OpenAsNobody(P.Slave, noLocks), "opened");
}

TEST_F(TermiosLineTest, QueuedBytesReachThePeerBeforeTheClose) {
  // More than the pty takes at once, so most of it is still in our queue when the port closes.
  const std::string text = std::string(100000, 'x') + "ATI3\r";
  std::string got;
  {
    TermiosLine line(1, Link, SerialSettings{});
    line.SetBaud(921600);
    line.Queue(text);
    ASSERT_TRUE(line.WriteSome());
    EXPECT_GT(line.Queued(), 0u);
    std::thread reader([&] { got = P.Read(text.size()); });
    line.Close();
    reader.join();
  }
  EXPECT_EQ(got.size(), text.size());
  EXPECT_TRUE(got == text);
}

TEST_F(TermiosLineTest, ACloseOnAHeldLineEndsWithoutTheRest) {
  const std::string text(300000, 'y');
  TermiosLine line(1, Link, SerialSettings{});
  line.SetBaud(4000000);
  line.Queue(text);
  line.Close();  // nobody reads: bounded by the line time, then the rest is dropped
  EXPECT_LT(P.Read(text.size()).size(), text.size());
  EXPECT_FALSE(std::filesystem::exists(LockFile));
}

// A late answer to the last session, and what the far end sent while the port was closed, are
// not read as the answer to the first command of the next one.
TEST_F(TermiosLineTest, AnOpenStartsWithNothingFromBefore) {
  {
    TermiosLine line(1, Link, SerialSettings{});
    ASSERT_EQ(::write(P.Master, "ERROR\r\n", 7), 7);
    pollfd p{line.Fd(), POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 2000), 1);  // there, and left unread
  }
  ASSERT_EQ(::write(P.Master, "NO CARRIER\r\n", 12), 12);
  TermiosLine line(1, Link, SerialSettings{});
  char buffer[64];
  pollfd p{line.Fd(), POLLIN, 0};
  EXPECT_EQ(::poll(&p, 1, 200), 0);
  EXPECT_EQ(line.ReadSome(buffer, sizeof buffer), 0u);
  // What comes once it is open is kept.
  ASSERT_EQ(::write(P.Master, "OK\r\n", 4), 4);
  ASSERT_EQ(::poll(&p, 1, 2000), 1);
  EXPECT_EQ(std::string(buffer, line.ReadSome(buffer, sizeof buffer)), "OK\r\n");
}

// A purge takes back our queue and what the device still holds; what is written afterwards goes
// out. The far end of a pty has already taken a little (its line discipline's buffer) that no
// purge on this side can reach.
TEST_F(TermiosLineTest, APurgeTakesBackWhatHasNotGoneOut) {
  TermiosLine line(1, Link, SerialSettings{});
  const std::string text(200000, ':');
  line.Queue(text);
  ASSERT_TRUE(line.WriteSome());
  const std::size_t inDevice = text.size() - line.Queued();
  ASSERT_GT(line.Queued(), 0u);
  line.PurgeOutput();
  EXPECT_EQ(line.Queued(), 0u);
  EXPECT_EQ(line.PendingOutput(), 0u);
  line.Queue("\r");
  ASSERT_TRUE(line.WriteSome());
  const std::string got = P.Read(inDevice + 1);
  EXPECT_LT(got.size(), inDevice);
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back(), '\r');
  EXPECT_EQ(got.find('\r'), got.size() - 1);
}

TEST_F(TermiosLineTest, APeerThatHangsUpIsCalledAHangUp) {
  TermiosLine line(2, Link, SerialSettings{});
  P.CloseMaster();
  char buffer[16];
  pollfd p{line.Fd(), POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 2000), 1);
  EXPECT_NE(p.revents & POLLHUP, 0);
  EXPECT_EQ(line.ReadSome(buffer, sizeof buffer), 0u);
  ASSERT_TRUE(line.Failed());
  EXPECT_EQ(line.FailureKind(), LineFailure::HangUp);
  const std::string expected = "COM2 (" + Link + "): the device closed the line (hang-up)";
  EXPECT_EQ(line.FailureText(), expected);
  try {
    line.Queue("AT\r");
    ADD_FAILURE() << "a failed line took bytes";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()), expected);
  }
}

TEST(LineFailure, WhatEachEndOfALineIsCalled) {
  struct stat null {};
  ASSERT_EQ(::stat("/dev/null", &null), 0);
  const dev_t pty = ::makedev(136, 7);
  struct Case {
    int Errno;
    std::string Path;
    dev_t Rdev;
    LineFailure Expected;
  } const cases[] = {
      {ENODEV, "/dev/null", null.st_rdev, LineFailure::Unplugged},
      {ENXIO, "/dev/null", null.st_rdev, LineFailure::Unplugged},
      {0, "/dev/null", null.st_rdev, LineFailure::HangUp},          // still there: the far end hung up
      {EIO, "/dev/null", null.st_rdev, LineFailure::HangUp},
      {EIO, "/dev/pelmora-gone", null.st_rdev, LineFailure::Unplugged},  // the node went with the device
      {0, "/dev/null", ::makedev(188, 0), LineFailure::Unplugged},       // the name now means another device
      {EIO, "/dev/pts/gone", pty, LineFailure::HangUp},                  // a pty's node goes with its peer
      {EINVAL, "/dev/null", null.st_rdev, LineFailure::Other},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClassifyLineFailure(c.Errno, c.Path, c.Rdev), c.Expected) << c.Errno << " " << c.Path;
  }
  EXPECT_EQ(LineFailureText("COM2 (/dev/ttyUSB0)", LineFailure::Unplugged, EIO), "COM2 (/dev/ttyUSB0): the device was unplugged");
  EXPECT_EQ(LineFailureText("COM2 (/dev/ttyUSB0)", LineFailure::HangUp, 0),
            "COM2 (/dev/ttyUSB0): the device closed the line (hang-up)");
  EXPECT_EQ(LineFailureText("COM1 (/dev/ttyS0)", LineFailure::Other, EINVAL),
            std::string("COM1 (/dev/ttyS0): the line failed: ") + std::strerror(EINVAL));
}

TEST_F(TermiosLineTest, SameDeviceThroughALinkOrAnotherName) {
  EXPECT_TRUE(SameDevice(Link, P.Slave));
  EXPECT_FALSE(SameDevice(Link, "/dev/null"));
  EXPECT_FALSE(SameDevice(Link, Dir + "/none"));
  EXPECT_TRUE(IsPtySlave([&] {
    struct stat st {};
    ::stat(P.Slave.c_str(), &st);
    return st.st_rdev;
  }()));
}

}  // namespace
