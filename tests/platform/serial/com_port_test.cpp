// The serial-port component over simulated lines: opening, numbers, sending unchanged, the receive
// buffer, data triggers and their posted events, held events and receive flow control.
#include "platform/serial/com_port.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/exceptions.h"
#include "platform/loop/sim_event_loop.h"
#include "platform/serial/sim_serial.h"
#include "tests/platform/serial/recording_peer.h"

namespace {

// A device the test drives by hand: bytes arrive exactly when the test says.
class HandDevice : public SerialDevice {
 public:
  void Write(std::string_view bytes) override { Out.append(bytes); }
  // Reports an empty line at all times, so output never holds the port back in these tests.
  std::size_t PendingOutput() const override { return 0; }
  void PurgeOutput() override {}
  void SetBaud(int) override {}
  void Close() override { Closed = true; }
  std::string Out;
  bool Closed = false;
};

class HandFactory : public SerialDeviceFactory {
 public:
  std::unique_ptr<SerialDevice> Open(int, const SerialSettings&) override {
    auto device = std::make_unique<HandDevice>();
    // Points at the newest device, so another open through the same factory replaces it. The port
    // owns the device.
    Last = device.get();
    return device;
  }
  HandDevice* Last = nullptr;
};

class ComPortTest : public ::testing::Test {
 protected:
  // COM1 and COM2 have a peer from the start. COM3 is left free for the tests of a failing open.
  ComPortTest() {
    Devices.Attach(1, Peer);
    Devices.Attach(2, Peer2);
    Port.OnTriggerAvail = [this](std::size_t n) { Events.push_back("avail " + std::to_string(n)); };
    Port.OnTriggerData = [this](std::uint16_t h) { Events.push_back("data " + std::to_string(h)); };
  }

  // Lets the peer's bytes reach the port, without running the events they cause.
  void Deliver(const std::string& bytes) {
    Peer.Send(bytes);
    Loop.RunFor(Devices.LatencyMs);
  }
  // Empties the port through GetChar, the same way a handler reads, and returns an empty string
  // when nothing has come in.
  std::string Drain() {
    std::string out;
    while (Port.InBuffUsed() > 0) out += Port.GetChar();
    return out;
  }

  // The port and the factory hold references to members above them, so this order matters for
  // construction and destruction.
  SimEventLoop Loop;
  SimSerialDeviceFactory Devices{Loop};
  RecordingPeer Peer;
  RecordingPeer Peer2;
  ComPort Port{Loop, Devices};
  std::vector<std::string> Events;
};

TEST_F(ComPortTest, OpensWithTheComponentSettings) {
  Port.SetOpen(true);
  ASSERT_TRUE(Devices.IsOpen(1));
  const SerialSettings s = Devices.LastSettings(1);
  EXPECT_EQ(s.Baud, 115200);
  EXPECT_EQ(s.DataBits, 8);
  EXPECT_EQ(s.Parity, 'N');
  EXPECT_EQ(s.StopBits, 1);
  EXPECT_TRUE(s.HardwareFlowControl);
  Port.SetOpen(false);
  EXPECT_FALSE(Devices.IsOpen(1));
  EXPECT_EQ(Peer.Opens, 1);
  EXPECT_EQ(Peer.Closes, 1);
}

// MessageHas lists pieces that must all occur in the exception's text, in no particular order.
struct OpenFailureCase {
  const char* Name;
  void (*Arrange)(SimSerialDeviceFactory&);
  std::vector<std::string> MessageHas;
};

// WithParamInterface adds the parameter alone, because ComPortTest already brings in the test base
// class.
class ComPortOpenFailure : public ComPortTest, public ::testing::WithParamInterface<OpenFailureCase> {};

TEST_P(ComPortOpenFailure, RaisesNamingPathAndReason) {
  GetParam().Arrange(Devices);
  Port.SetComNumber(3);
  try {
    Port.SetOpen(true);
    FAIL() << "open succeeded";
  } catch (const Exception& e) {
    for (const std::string& part : GetParam().MessageHas) EXPECT_NE(std::string(e.what()).find(part), std::string::npos) << e.what();
  }
  // A failed open must leave the port closed, not half open.
  EXPECT_FALSE(Port.Open());
  // Sending opens first, so it fails the same way.
  EXPECT_THROW(Port.PutString("AT\r"), Exception);
}

// By default COM3 is /dev/ttyS2, one less than its number. The renamed case attaches no device
// either, so its open fails as well and shows the new path in the message.
INSTANTIATE_TEST_SUITE_P(
    Refusals, ComPortOpenFailure,
    ::testing::Values(
        OpenFailureCase{"Missing", [](SimSerialDeviceFactory&) {}, {"COM3", "/dev/ttyS2", "does not exist"}},
        OpenFailureCase{"Busy", [](SimSerialDeviceFactory& d) { d.AttachNothing(3); d.SetBusy(3, true); },
                        {"COM3", "/dev/ttyS2", "busy"}},
        OpenFailureCase{"NoPermission",
                        [](SimSerialDeviceFactory& d) { d.AttachNothing(3); d.SetNoPermission(3, true); },
                        {"COM3", "/dev/ttyS2", "permission denied", "dialout"}},
        OpenFailureCase{"RenamedPath", [](SimSerialDeviceFactory& d) { d.SetPath(3, "/dev/ttyUSB0"); },
                        {"COM3", "/dev/ttyUSB0"}}),
    [](const auto& info) { return info.param.Name; });

TEST_F(ComPortTest, NewNumberReopensAnOpenPortOnly) {
  // A closed port just takes the new number. The open port further down moves to the new line at
  // once.
  Port.SetComNumber(2);
  EXPECT_FALSE(Devices.IsOpen(2));
  Port.SetComNumber(1);
  Port.SetOpen(true);
  Deliver("left over");
  Port.SetComNumber(2);
  EXPECT_FALSE(Devices.IsOpen(1));
  EXPECT_TRUE(Devices.IsOpen(2));
  // What came in on COM1 does not follow the port to COM2.
  EXPECT_EQ(Port.InBuffUsed(), 0u);
  // Setting the number it already has does not reopen the line, so the open count stays at 1.
  Port.SetComNumber(2);
  EXPECT_EQ(Devices.OpenCount(2), 1);
}

TEST_F(ComPortTest, SendsBytesUnchangedAndOpensOnDemand) {
  // The length is given because a plain C string would end at the NUL, after six bytes.
  const std::string bytes("ATY\b\r\n\0\x1a\xff\x80Y14\r", 15);
  Port.PutString(bytes);
  EXPECT_TRUE(Port.Open());
  Loop.RunFor(10);
  EXPECT_EQ(Peer.Got, bytes);

  Port.SetOpen(false);
  // With AutoOpen off, sending on a closed port raises instead of opening it.
  Port.AutoOpen = false;
  EXPECT_THROW(Port.PutString("AT\r"), Exception);
}

TEST_F(ComPortTest, ReceiveBufferIsReadOldestFirstAndKeepsWhatIsNotRead) {
  Port.SetOpen(true);
  Deliver("AT\r");
  Deliver("\r\nOK\r\n");
  // Two deliveries of 3 and 6 bytes lie in the buffer as one run, with no border between them.
  EXPECT_EQ(Port.InBuffUsed(), 9u);
  EXPECT_EQ(Port.GetChar(), 'A');
  EXPECT_EQ(Drain(), "T\r\r\nOK\r\n");
}

// Works on a hand-driven device, so bytes enter the port inside the call to Receive, with no delay
// and no turn of the loop.
class HandPortTest : public ::testing::Test {
 protected:
  HandPortTest() {
    Port.OnTriggerAvail = [this](std::size_t n) { Events.push_back("avail " + std::to_string(n)); };
    Port.OnTriggerData = [this](std::uint16_t h) { Events.push_back("data " + std::to_string(h)); };
    Port.SetOpen(true);
    // Kept apart from Devices.Last, which moves on when a test opens a second port.
    Mine = Devices.Last;
  }
  void Receive(const std::string& bytes) { Mine->OnReceived(bytes); }

  SimEventLoop Loop;
  HandFactory Devices;
  ComPort Port{Loop, Devices};
  HandDevice* Mine = nullptr;
  std::vector<std::string> Events;
};

TEST_F(HandPortTest, EventsArePostedNeverRunInsideTheDelivery) {
  Receive("x");
  EXPECT_TRUE(Events.empty());
  Loop.ProcessMessages();
  EXPECT_EQ(Events, std::vector<std::string>{"avail 1"});
}

// Fires is the count for a single pass over Received. The test sends it twice.
struct TriggerCase {
  const char* Name;
  std::string Trigger;
  bool IgnoreCase;
  std::string Received;
  int Fires;
};

class ComPortTriggers : public ComPortTest, public ::testing::WithParamInterface<TriggerCase> {};

TEST_P(ComPortTriggers, FireOncePerCompletedString) {
  const TriggerCase& c = GetParam();
  Port.SetOpen(true);
  const std::uint16_t handle = Port.AddDataTrigger(c.Trigger, c.IgnoreCase);
  int fires = 0;
  // Replaces the fixture's handler and counts this trigger's handle alone.
  Port.OnTriggerData = [&](std::uint16_t h) { fires += (h == handle); };
  // Byte by byte and all at once must agree.
  for (char ch : c.Received) Deliver(std::string(1, ch));
  Loop.ProcessMessages();
  Deliver(c.Received);
  Loop.ProcessMessages();
  // Both passes run on the same port without a reset, so a new case must not form an extra match
  // where the second pass joins the first.
  EXPECT_EQ(fires, 2 * c.Fires);
}

// In "aaab" the third a breaks "aab" but still leaves "aa" matched, so the b completes it. In
// "ababac" the second b breaks "abac" after "aba" and leaves "ab" to go on from. A matcher that
// began again from nothing would miss both.
INSTANTIATE_TEST_SUITE_P(
    Matching, ComPortTriggers,
    ::testing::Values(TriggerCase{"CarriageReturns", "\r", false, "a\rb\r\r", 3},
                      TriggerCase{"RestartInsidePrefix", "aab", false, "aaab", 1},
                      TriggerCase{"OverlapAfterFalseStart", "abac", false, "ababac", 1},
                      TriggerCase{"CaseMatters", "Boot>", false, "BOOT>boot>", 0},
                      TriggerCase{"CaseIgnored", "Boot>", true, "BOOT>boot>", 2},
                      TriggerCase{"NotThere", "OK", true, "O K", 0}),
    [](const auto& info) { return info.param.Name; });

TEST_F(ComPortTest, RemovedTriggerFiresNoMore) {
  Port.SetOpen(true);
  const std::uint16_t a = Port.AddDataTrigger("\r", false);
  // The same string may be registered twice. Each gets its own handle, and removing one leaves the
  // other working.
  const std::uint16_t b = Port.AddDataTrigger("\r", false);
  EXPECT_NE(a, 0);
  EXPECT_NE(a, b);
  Port.RemoveTrigger(a);
  Deliver("x\r");
  Loop.ProcessMessages();
  EXPECT_EQ(Events, (std::vector<std::string>{"avail 2", "data " + std::to_string(b)}));
}

// The debug echo takes what each avail event announces and logs at each carriage-return trigger;
// cutting the events at the trigger gives it exactly one modem line each time.
TEST_F(ComPortTest, AvailEventsAreCutAtEveryTrigger) {
  Port.SetOpen(true);
  const std::uint16_t cr = Port.AddDataTrigger("\r", false);
  std::string buffer;
  std::vector<std::string> lines;
  Port.OnTriggerAvail = [&](std::size_t n) {
    // Takes exactly the n bytes announced. The whole delivery is already in the buffer, so reading
    // until it is empty would pull the following lines into this one.
    for (std::size_t i = 0; i < n; ++i) buffer += Port.GetChar();
  };
  Port.OnTriggerData = [&](std::uint16_t h) {
    ASSERT_EQ(h, cr);
    lines.push_back(buffer);
    buffer.clear();
  };
  // Three lines in one delivery, each ending in a carriage return. The line feed after a return
  // therefore opens the next piece, and the first piece is a lone return.
  Deliver("\r\nProgram was successful\r\nOK\r");
  Loop.ProcessMessages();
  EXPECT_EQ(lines, (std::vector<std::string>{"\r", "\nProgram was successful\r", "\nOK\r"}));
  EXPECT_EQ(buffer, "");
}

TEST_F(HandPortTest, HeldEventsWaitForTheLastRelease) {
  Port.AddDataTrigger("\r", false);
  Receive("ab");  // its event is already posted when the hold begins
  Port.HoldEvents();
  // Holds are counted, so this second one needs a release of its own.
  Port.HoldEvents();
  // The event for "ab" comes up during the hold and must be kept for later, neither run nor
  // dropped.
  Loop.ProcessMessages();
  Receive("c\r");
  Loop.ProcessMessages();
  EXPECT_TRUE(Events.empty());
  // The wait takes one byte; the avail events report no more than is still there.
  EXPECT_EQ(Port.GetChar(), 'a');
  Port.ReleaseEvents();
  Loop.ProcessMessages();
  EXPECT_TRUE(Events.empty());
  Port.ReleaseEvents();
  Port.ReleaseEvents();  // one release too many changes nothing
  Loop.ProcessMessages();
  // After the a is taken, b, c and the return remain, 3 bytes. Each delivery announced 2, and the
  // handler reads nothing, so both events still report 2. The trigger's event follows the bytes
  // that completed it.
  EXPECT_EQ(Events, (std::vector<std::string>{"avail 2", "avail 2", "data 1"}));
}

TEST_F(ComPortTest, AHandlerThatRaisesDoesNotStallTheOthers) {
  std::vector<std::string> errors;
  Loop.ErrorBox = [&](const std::string& text) { errors.push_back(text); };
  Port.SetOpen(true);
  Port.AddDataTrigger("\r", false);
  Port.OnTriggerAvail = [](std::size_t) { throw Exception("echo failed"); };
  Deliver("x\r");
  Loop.ProcessMessages();
  EXPECT_EQ(errors, std::vector<std::string>{"echo failed"});
  // The two events are posted separately, so the exception ends the first and the loop goes on to
  // the second. The avail handler was replaced, which is why it leaves no entry.
  EXPECT_EQ(Events, std::vector<std::string>{"data 1"});
}

TEST_F(ComPortTest, FullReceiveBufferHoldsThePeerAndLosesNothing) {
  Port.SetOpen(true);
  std::string sent;
  for (int i = 0; i < 20000; ++i) sent += static_cast<char>('a' + i % 26);
  Peer.Send(sent);
  Loop.RunFor(50);
  // The peer is held back with the rest of its bytes once the buffer is full, instead of
  // overrunning it.
  EXPECT_TRUE(Devices.ReceiveHeld(1));
  EXPECT_LE(Port.InBuffUsed(), ComPort::InSize);
  std::string got;
  while (got.size() < sent.size()) {
    const std::string part = Drain();
    if (part.empty()) {
      // Reading makes room, but the held bytes arrive only as the loop runs.
      Loop.RunFor(5);
      // The simulated clock starts at 1000000, so this allows 10000 ms for the whole delivery.
      ASSERT_LT(Loop.NowMs(), 1000000 + 10000) << "delivery never resumed";
    }
    got += part;
    ASSERT_LE(Port.InBuffUsed(), ComPort::InSize);
  }
  EXPECT_EQ(got, sent);
  EXPECT_FALSE(Devices.ReceiveHeld(1));
}

TEST_F(ComPortTest, DroppedLineIsReportedAndRefusesToSend) {
  std::vector<std::string> failures;
  Port.OnLineError = [&](const std::string& why) { failures.push_back(why); };
  Port.SetOpen(true);
  Peer.DropLine("hung up");
  // The drop is reported through the loop, not from inside the peer's call.
  EXPECT_TRUE(failures.empty());
  Loop.RunFor(5);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_NE(failures[0].find("COM1"), std::string::npos);
  // AutoOpen does not repair a dropped line: the port has to be closed first.
  EXPECT_THROW(Port.PutString("AT\r"), Exception);
  // Closing and opening again gives a sound line.
  Port.SetOpen(false);
  // Sending opens the closed port again by itself.
  Port.PutString("AT\r");
  Loop.RunFor(5);
  EXPECT_EQ(Peer.Got, "AT\r");
}

TEST_F(HandPortTest, DestroyedOrClosedWithEventsPendingRunsNothing) {
  auto port = std::make_unique<ComPort>(Loop, Devices);
  bool ran = false;
  port->OnTriggerAvail = [&](std::size_t) { ran = true; };
  port->SetOpen(true);
  Devices.Last->OnReceived("late");
  // The event is still queued in the loop when its port goes, and must not reach the destroyed
  // object or its handler.
  port.reset();
  Loop.ProcessMessages();
  EXPECT_FALSE(ran);

  Receive("gone");
  Port.SetOpen(false);
  Loop.ProcessMessages();
  EXPECT_TRUE(Events.empty());
  // Closing throws away unread bytes together with the pending events.
  EXPECT_EQ(Port.InBuffUsed(), 0u);
}

}  // namespace
