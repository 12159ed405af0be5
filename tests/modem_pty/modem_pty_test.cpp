// The probe in real time over a pseudo-terminal on the headless run's loop, with pelmora-modem-sim at the far end, and on a
// device path that does not exist.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modem/port_probe.h"
#include "platform/posix/poll_event_loop.h"
#include "platform/posix/tty_devices.h"
#include "platform/serial/com_port.h"
#include "session/flash_session.h"
#include "tests/support/recorded_rows.h"
#include "tests/tools/modem_sim_process.h"

namespace {

// Each test builds a rig, probes one port by its number and compares the rows shown to the user
// with the outcome returned. The name here goes both to the simulator and to the session's
// context, so the modem answers as the product being looked for.
constexpr const char* Product = "Pelmora 56K Strata";

// The order of the members matters: Devices, Port and Session are built from members declared
// above them and are destroyed before them. Only COM2's path can be chosen; the other three do not
// exist, so no real serial port of the test machine is touched.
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
  ModemSimProcess sim({"--product", Product});
  ASSERT_TRUE(sim.WaitForLink()) << "pelmora-modem-sim did not come up";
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
  // The failure to open is handed back in the outcome and not thrown, while the user reads only
  // the plain "No modem found."
  EXPECT_NE(outcome.CaughtError, "");
}

}  // namespace
