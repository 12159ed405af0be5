// Debug mode's echo of the modem's lines during an upload, through the real port and its events.
#include "modem/debug_echo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/loop/sim_event_loop.h"
#include "platform/serial/com_port.h"
#include "platform/serial/sim_serial.h"
#include "session/flash_session.h"
#include "tests/modem/scripted_peer.h"
#include "tests/support/recorded_rows.h"

namespace {

// A session whose real port events feed the echo, so a test only has to send bytes from the far
// end.
struct EchoRig {
  explicit EchoRig(bool debug) {
    Devices.Attach(1, Line);
    Ctx.DebugMode = debug;
    // Connected before the port opens, so the handlers are in place for the first byte.
    WireComPortEvents(Session);
    Port.SetOpen(true);
  }
  void Arrive(const std::string& bytes) {
    Line.SendLater(1, bytes);
    // Runs past the 1 ms delivery, so the arrival's events have been handled when this returns.
    Loop.RunFor(10);
  }

  // The session takes references to the context, loop, port and window, so it is declared after
  // them.
  SimEventLoop Loop;
  SimSerialDeviceFactory Devices{Loop};
  ScriptedPeer Line{Loop};
  FlashContext Ctx;
  ComPort Port{Loop, Devices};
  RecordedRows Window;
  FlashSession Session{Ctx, Loop, Port, Window, Window};
};

// Bursts are delivered one after another, each handled before the next is sent. With Debug or
// Trigger off, no line is expected and the bytes must stay in the port.
struct EchoCase {
  const char* Name;
  bool Debug;
  bool Trigger;  // the upload's carriage-return trigger is registered
  std::vector<std::string> Bursts;
  std::vector<std::string> LinesStartWith;  // one entry per logged line
};

void PrintTo(const EchoCase& c, std::ostream* os) { *os << c.Name; }

class EchoTest : public ::testing::TestWithParam<EchoCase> {};

TEST_P(EchoTest, LogsTheModemsLongerLines) {
  const EchoCase& c = GetParam();
  EchoRig rig(c.Debug);
  if (c.Trigger) rig.Ctx.DataTrigger = rig.Port.AddDataTrigger("\r", false);
  std::size_t sent = 0;
  for (const std::string& burst : c.Bursts) {
    rig.Arrive(burst);
    sent += burst.size();
  }
  const auto& lines = rig.Window.Lines;
  ASSERT_EQ(lines.size(), c.LinesStartWith.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // "rfind" from position 0 is a starts-with test. Only the beginning is compared, so the line
    // end that a logged line may carry does not matter.
    EXPECT_EQ(lines[i].rfind(c.LinesStartWith[i], 0), 0u) << lines[i];
    EXPECT_EQ(lines[i].find("OK"), std::string::npos) << lines[i];
  }
  if (!c.Debug || !c.Trigger) {
    // Nothing was taken: the next response wait still sees every byte.
    EXPECT_EQ(rig.Port.InBuffUsed(), sent);
    EXPECT_EQ(rig.Ctx.EchoBuffer, "");
  }
}

// A line ends at its '\r', so the '\n' behind it opens the next one: the second long line is
// logged as "\nProgram was successful". For the same reason a following "OK\r" becomes "\nOK\r",
// four characters, which is too short to be logged. A line split over two bursts is joined in the
// echo buffer first.
INSTANTIATE_TEST_SUITE_P(
    Uploads, EchoTest,
    ::testing::Values(
        EchoCase{"VerdictLoggedShortOkNot", true, true, {"Program was successful\r\n", "OK\r"},
                 {"Program was successful"}},
        EchoCase{"OneBurst", true, true, {"Program was successful\r\nOK\r"}, {"Program was successful"}},
        EchoCase{"LineInPieces", true, true, {"No RX da", "ta timeout\r\n"}, {"No RX data timeout"}},
        EchoCase{"TwoLongLines", true, true, {"Erasing flash\r\nProgram was successful\r\n"},
                 {"Erasing flash", "\nProgram was successful"}},
        EchoCase{"NoTriggerNothingLogged", true, false, {"Program was successful\r\n"}, {}},
        EchoCase{"DebugOffChangesNothing", false, true, {"Program was successful\r\n", "OK\r"}, {}}),
    [](const auto& info) { return std::string(info.param.Name); });

// The handle is set by hand, so 7 stands for the upload's trigger and 8 for some other one. Only
// the matching handle logs and empties the buffer.
TEST(DebugEcho, AnotherTriggerKeepsTheBuffer) {
  EchoRig rig(true);
  rig.Ctx.DataTrigger = 7;
  rig.Ctx.EchoBuffer = "Program was";
  ApdComPort1TriggerData(rig.Session, 8);
  EXPECT_EQ(rig.Ctx.EchoBuffer, "Program was");
  EXPECT_TRUE(rig.Window.Lines.empty());
  ApdComPort1TriggerData(rig.Session, 7);
  EXPECT_EQ(rig.Window.Lines, std::vector<std::string>{"Program was"});
  EXPECT_EQ(rig.Ctx.EchoBuffer, "");
}

// "\nOK\r" has four characters and "\r\nOK\r" has five. The short line is still cleared from the
// buffer, or it would be put in front of the next line.
TEST(DebugEcho, FourCharactersAreDroppedFiveAreLogged) {
  EchoRig rig(true);
  rig.Ctx.DataTrigger = 3;
  rig.Ctx.EchoBuffer = "\nOK\r";
  ApdComPort1TriggerData(rig.Session, 3);
  EXPECT_TRUE(rig.Window.Lines.empty());
  EXPECT_EQ(rig.Ctx.EchoBuffer, "");
  rig.Ctx.EchoBuffer = "\r\nOK\r";
  ApdComPort1TriggerData(rig.Session, 3);
  EXPECT_EQ(rig.Window.Lines, std::vector<std::string>{"\r\nOK\r"});
}

TEST(DebugEcho, TakesNoMoreThanIsWaiting) {
  EchoRig rig(true);
  rig.Port.OnTriggerAvail = nullptr;  // keep the bytes for the direct call below
  rig.Ctx.DataTrigger = rig.Port.AddDataTrigger("\r", false);
  rig.Arrive("abc");
  // Asks for 10 characters with 3 waiting. The count passed in is an upper limit, and the call
  // must not try to read past what the port holds.
  ApdComPort1TriggerAvail(rig.Session, 10);
  EXPECT_EQ(rig.Ctx.EchoBuffer, "abc");
}

}  // namespace
