// The probe in real time over a pseudo-terminal on the headless run's loop, with pelmora-modem-sim at the far end, and on a
// device path that does not exist.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "modem/port_probe.h"
#include "platform/posix/poll_event_loop.h"
#include "platform/posix/tty_devices.h"
#include "platform/serial/com_port.h"
#include "session/flash_session.h"
#include "tests/support/recorded_rows.h"

namespace {

constexpr const char* Product = "Pelmora 56K Strata";

// Runs pelmora-modem-sim with its link in a fresh directory; stops it again at the end.
class ModemSim {
 public:
  ModemSim() {
    char dir[] = "/tmp/pelmora-pty-XXXXXX";
    if (mkdtemp(dir) == nullptr) return;
    Dir = dir;
    Link = Dir + "/modem";
    const char* bin = getenv("PELMORA_BIN");
    const std::string program = std::string(bin ? bin : ".") + "/pelmora-modem-sim";
    Pid = fork();
    if (Pid == 0) {
      execl(program.c_str(), program.c_str(), "--link", Link.c_str(), "--product", Product,
            static_cast<char*>(nullptr));
      _exit(127);
    }
    // The link appears once the simulator serves.
    struct stat st {};
    for (int i = 0; i < 500 && lstat(Link.c_str(), &st) != 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~ModemSim() {
    if (Pid > 0) {
      kill(Pid, SIGTERM);
      int status = 0;
      waitpid(Pid, &status, 0);
    }
    if (!Dir.empty()) {
      unlink(Link.c_str());
      rmdir(Dir.c_str());
    }
  }
  bool Serving() const {
    struct stat st {};
    return Pid > 0 && lstat(Link.c_str(), &st) == 0;
  }

  std::string Dir;
  std::string Link;
  pid_t Pid = -1;
};

struct PtyRig {
  explicit PtyRig(const std::string& com2)
      : Devices(Loop, Loop, {"/nonexistent/pelmora/ttyS0", com2, "/nonexistent/pelmora/ttyS2", "/nonexistent/pelmora/ttyS3"}) {
    Ctx.ProductName = Product;
  }

  PollEventLoop Loop;
  TtyDevices Devices;
  FlashContext Ctx;
  ComPort Port{Loop, Devices};
  RecordedRows Window;
  FlashSession Session{Ctx, Loop, Port, Window, Window};
};

class ModemPty : public ::testing::Test {};

TEST_F(ModemPty, ProbeFindsTheSimulatedModem) {
  ModemSim sim;
  ASSERT_TRUE(sim.Serving()) << "pelmora-modem-sim did not come up";
  PtyRig rig(sim.Link);
  const ProbeOutcome outcome = ProbeComPort(rig.Session, 2);
  EXPECT_EQ(rig.Window.Lines, std::vector<std::string>{"Device present on COM2."});
  EXPECT_EQ(rig.Window.Text(2), std::string(Product) + " modem found.");
  EXPECT_EQ(rig.Window.CheckedRows(), std::vector<int>{2});
  EXPECT_TRUE(outcome.Identified);
  EXPECT_TRUE(outcome.Port.Flashable);
  EXPECT_EQ(outcome.CaughtError, "");
  rig.Port.SetOpen(false);
}

TEST_F(ModemPty, ADevicePathThatDoesNotExistIsNoModem) {
  PtyRig rig("/nonexistent/pelmora/ttyS1");
  const ProbeOutcome outcome = ProbeComPort(rig.Session, 1);
  EXPECT_TRUE(rig.Window.Lines.empty());
  EXPECT_EQ(rig.Window.Text(1), "No modem found.");
  EXPECT_FALSE(outcome.Identified);
  EXPECT_NE(outcome.CaughtError, "");
}

}  // namespace
