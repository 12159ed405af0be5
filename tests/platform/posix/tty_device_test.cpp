// The tty devices on the poll loop: which port a refusal names and why, one device under two
// numbers, the dialout hint, and the line itself through the suite every loop passes.
#include "tests/platform/posix/tty_device_test.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>

#include <cstdio>

#include "platform/posix/device_path.h"
#include "platform/posix/poll_event_loop.h"
#include "platform/posix/uucp_lock.h"
#include "platform/serial/serial_open_error.h"
#include "tests/support/child_process.h"

namespace {

struct PollLoop {
  using Loop = PollEventLoop;
  static std::unique_ptr<PollEventLoop> Make() { return std::make_unique<PollEventLoop>(); }
};

class TtyDevicesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { OwnLockDirectory::Make(); }
  static void TearDownTestSuite() { OwnLockDirectory::Remove(); }

  PollEventLoop Loop;
};

std::string OpenError(TtyDevices& devices, int n) {
  try {
    devices.Open(n, SerialSettings{});
  } catch (const Exception& e) {
    return e.what();
  }
  return "";
}

// Opens path as COM1 in a child process that has given up root (root ignores file modes) and
// returns the refusal text.
std::string OpenErrorWithoutRoot(const std::string& path) {
  return RunAsNobody([&] {
    PollEventLoop loop;
    TtyDevices devices(loop, loop, {path, "", "", ""});
    return OpenError(devices, 1);
  });
}

TEST_F(TtyDevicesTest, RefusalsSayWhichPortAndWhy) {
  ModemSimProcess sim({});
  ASSERT_TRUE(sim.WaitForLink());
  TtyDevices devices(Loop, Loop, {sim.Link, sim.Dir + "/missing", "", ""});
  EXPECT_EQ(OpenError(devices, 2), "cannot open COM2 (" + sim.Dir + "/missing): the device does not exist");
  EXPECT_NE(OpenError(devices, 5).find("COM5"), std::string::npos);
  auto first = devices.Open(1, SerialSettings{});
  const std::string busy = OpenError(devices, 1);
  EXPECT_NE(busy.find("busy"), std::string::npos) << busy;
  EXPECT_NE(busy.find(sim.Link), std::string::npos) << busy;
  // A row without a device has no path to name.
  EXPECT_EQ(devices.PathOf(3), "");
  EXPECT_EQ(OpenError(devices, 3), "cannot open COM3: the device does not exist");
}

// Another copy of this utility, in a process of its own: the refusal text of COM1 at path, "opened"
// when it opened.
std::string OtherCopyOpens(const std::string& path) {
  return RunInChild([&] {
    PollEventLoop loop;
    TtyDevices devices(loop, loop, {path, "", "", ""});
    const std::string refusal = OpenError(devices, 1);
    return refusal.empty() ? std::string("opened") : refusal;
  });
}

// The port a run found its modem on stays its own over the closes between the steps, lock file
// and all, until the run lets it go; a port it did not keep is free once closed.
TEST_F(TtyDevicesTest, AKeptPortStaysClaimedOverItsCloses) {
  ModemSimProcess sim({});
  ASSERT_TRUE(sim.WaitForLink());
  const std::string lockFile = std::string(std::getenv("PELMORA_LOCK_DIR")) + "/" +
                               UucpLockName(std::filesystem::read_symlink(sim.Link).string());
  const std::string refused = "cannot open COM1 (" + sim.Link + "): in use by another copy of this utility";
  TtyDevices devices(Loop, Loop, {sim.Link, "", "", ""});
  devices.Open(1, SerialSettings{})->Close();
  EXPECT_EQ(OtherCopyOpens(sim.Link), "opened");
  {
    auto device = devices.Open(1, SerialSettings{});
    EXPECT_EQ(OtherCopyOpens(sim.Link), refused);
    devices.KeepClaim(1);
  }
  EXPECT_EQ(OtherCopyOpens(sim.Link), refused);
  EXPECT_EQ(ReadLockPid(lockFile), ::getpid());
  // Opened again under the kept claim, and closed again: still ours.
  devices.Open(1, SerialSettings{})->Close();
  EXPECT_EQ(OtherCopyOpens(sim.Link), refused);
  devices.ReleaseClaims();
  EXPECT_FALSE(std::filesystem::exists(lockFile));
  EXPECT_EQ(OtherCopyOpens(sim.Link), "opened");
}

// One device reached by two paths is one port: the later COM number is refused, kind and reason.
TEST_F(TtyDevicesTest, TheSameDeviceUnderTwoNumbersIsOpenedOnce) {
  ModemSimProcess sim({});
  ASSERT_TRUE(sim.WaitForLink());
  const std::string real = std::filesystem::read_symlink(sim.Link).string();
  TtyDevices devices(Loop, Loop, {"", sim.Link, sim.Dir + "/missing", real});
  EXPECT_EQ(devices.SameDeviceAs(4), 2);
  EXPECT_EQ(devices.SameDeviceAs(2), 0);
  try {
    devices.Open(4, SerialSettings{});
    ADD_FAILURE() << "COM4 opened";
  } catch (const SerialOpenError& e) {
    EXPECT_EQ(e.Kind(), SerialOpenFailure::SameDevice);
    EXPECT_EQ(e.Reason(), "the same device as COM2");
    EXPECT_EQ(std::string(e.what()), "cannot open COM4 (" + real + "): the same device as COM2");
  }
  try {
    devices.Open(3, SerialSettings{});
    ADD_FAILURE() << "COM3 opened";
  } catch (const SerialOpenError& e) {
    EXPECT_EQ(e.Kind(), SerialOpenFailure::Missing);
  }
  EXPECT_NE(devices.Open(2, SerialSettings{}), nullptr);
}

// The group advice only for a device its group may read and write, and the user is not in that
// group; any other refusal names the device's owner, group and mode.
TEST_F(TtyDevicesTest, PermissionRefusalAdvisesTheGroupOnlyWhereItHelps) {
  ModemSimProcess sim({});
  const std::string locked = sim.Dir + "/locked";
  {
    std::FILE* f = std::fopen(locked.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  ::chmod(sim.Dir.c_str(), 0755);
  struct stat st {};
  ASSERT_EQ(::stat(locked.c_str(), &st), 0);
  const struct group* g = ::getgrgid(st.st_gid);
  const struct passwd* p = ::getpwuid(st.st_uid);
  ASSERT_TRUE(g != nullptr && p != nullptr);
  const std::string prefix = "cannot open COM1 (" + locked + "): ";
  ::chmod(locked.c_str(), 0);
  EXPECT_EQ(OpenErrorWithoutRoot(locked), prefix + "permission denied: the device belongs to " + p->pw_name +
                                              ", group " + g->gr_name + ", mode 0000");
  ::chmod(locked.c_str(), 0660);
  EXPECT_EQ(OpenErrorWithoutRoot(locked),
            prefix + "permission denied - add your user to the " + g->gr_name + " group and log in again");
}

}  // namespace

INSTANTIATE_TYPED_TEST_SUITE_P(TtyDeviceTestOnPoll, TtyDeviceTest, PollLoop);
