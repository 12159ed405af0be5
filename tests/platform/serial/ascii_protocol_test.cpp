// The plain-text file transfer: bytes unchanged in 2000-byte blocks under flow control, its status
// events, and the error-then-finish order of every failure, ahead of the next timer tick.
#include "platform/serial/ascii_protocol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/exceptions.h"
#include "platform/loop/sim_event_loop.h"
#include "platform/loop/timer.h"
#include "platform/serial/com_port.h"
#include "platform/serial/sim_serial.h"
#include "tests/platform/serial/recording_peer.h"
#include "tests/platform/serial/temp_file.h"

namespace {

// Holds its CTS low for HoldMs after every HoldEvery bytes, the way a programming modem does.
class StallingPeer : public RecordingPeer {
 public:
  // A holdEvery of 0 turns the stalling off, which is how TransferFixture builds the peer by
  // default.
  StallingPeer(EventLoop& loop, std::size_t holdEvery, int holdMs) : Loop(loop), HoldEvery(holdEvery), HoldMs(holdMs) {}
  void FromHost(std::string_view bytes) override {
    RecordingPeer::FromHost(bytes);
    // NextHold starts at 0, so the first delivery of any size begins a hold at once.
    if (HoldEvery == 0 || Got.size() < NextHold) return;
    // Counted from what has really arrived, so a delivery that overshoots the mark pushes the next
    // hold back. With HoldEvery 3000 and 16 bytes received, the next hold begins at 3016 or later.
    NextHold = Got.size() + HoldEvery;
    SetClearToSend(false);
    ++Holds;
    // CTS rises again later on the simulated clock. The callback is tested first because it may
    // have been emptied in the meantime, and the peer must still exist when the loop runs this.
    Loop.ScheduleAt(Loop.NowMs() + HoldMs, [this] {
      if (SetClearToSend) SetClearToSend(true);
    });
  }
  EventLoop& Loop;
  std::size_t HoldEvery;
  int HoldMs;
  std::size_t NextHold = 0;
  // Lets a test prove that the line really stalled instead of passing on a run without holds.
  int Holds = 0;
};

// The same size gives the same bytes, and a shorter result is a prefix of a longer one. Tests can
// therefore call it again for the expected bytes, or compare against a substr of it.
std::string Content(std::size_t size) {
  std::string s;
  // Line ends, NUL, the DOS end-of-file byte and high bytes must all pass untouched.
  static const char patternBytes[] = ":10010000214601360121470136007EFE09D21901\r\n\0\x1a\xff";
  // The explicit length keeps the NUL inside the pattern, where a plain C string would end, and
  // drops the terminator. That leaves 46 bytes, which does not divide 2000, so successive blocks
  // start at different places in the pattern.
  const std::string pattern(patternBytes, sizeof patternBytes - 1);
  while (s.size() < size) s += pattern;
  // The loop overshoots by less than one pattern. For 2500 it stops at 55 repeats, 2530 bytes, and
  // the last 30 are cut here.
  s.resize(size);
  return s;
}

// One port, one stalling peer and one transfer on a simulated loop. Status, error and finish all
// go as text into the same list, so their order can be checked as well as their number.
class TransferFixture {
 public:
  explicit TransferFixture(std::size_t holdEvery = 0, int holdMs = 0) : Peer(Loop, holdEvery, holdMs) {
    Devices.Attach(2, Peer);
    Port.SetComNumber(2);
    Protocol.OnProtocolStatus = [this](std::size_t n) {
      Events.push_back("status " + std::to_string(n));
      // Sampled at status events alone, so the peak is the highest fill seen just as a block was
      // reported.
      PeakPending = std::max(PeakPending, Port.OutBuffUsed());
    };
    Protocol.OnProtocolError = [this](int code) { Events.push_back("error " + std::to_string(code)); };
    Protocol.OnProtocolFinish = [this](int code) {
      Events.push_back("finish " + std::to_string(code));
      // Read inside the event, because the line could still empty between the finish and the
      // test's own checks.
      PendingAtFinish = Port.OutBuffUsed();
      GotAtFinish = Peer.Got.size();
    };
  }

  bool Finished() const {
    // Matches at position 0 whatever the code, so a failed transfer ends a wait too. The list must
    // be cleared before a second transfer, or the old finish would satisfy it.
    return std::any_of(Events.begin(), Events.end(), [](const std::string& e) { return e.rfind("finish", 0) == 0; });
  }
  void Start(const std::string& path) {
    Protocol.FileMask = path;
    Protocol.StartTransmit();
  }

  // Members are built in this order: the device factory, peer, port and protocol take references
  // to those above them, and destruction runs the other way round.
  SimEventLoop Loop;
  SimSerialDeviceFactory Devices{Loop};
  StallingPeer Peer;
  ComPort Port{Loop, Devices};
  AsciiProtocol Protocol{Loop, Port};
  std::vector<std::string> Events;
  std::size_t PeakPending = 0;
  // Starts at a value other than 0, so the check for an empty line passes only if the finish event
  // has set it.
  std::size_t PendingAtFinish = 99;
  std::size_t GotAtFinish = 0;
};

// HoldEvery is in bytes, with 0 for a peer that keeps its CTS up.
struct SendCase {
  const char* Name;
  std::size_t Size;
  bool Pacing;
  std::size_t HoldEvery;
};

// Carries the parameter alone. The test builds its own TransferFixture, whose constructor needs a
// value from the case.
class AsciiSend : public ::testing::TestWithParam<SendCase> {};

TEST_P(AsciiSend, DeliversEveryByteInBlocksThenFinishes) {
  const SendCase& c = GetParam();
  TransferFixture f(c.HoldEvery, 150);
  f.Devices.Pacing = c.Pacing;
  const std::string content = Content(c.Size);
  TempFile file(content);
  f.Start(file.Path);
  // The limit makes a transfer that hangs fail here instead of running on.
  ASSERT_TRUE(f.Loop.RunUntil([&] { return f.Finished(); }, 600000));

  std::vector<std::string> expected;
  // One status for each block, the last with what is left: 4001 bytes give 2000, 2000 and 1,
  // exactly 2000 give a single status, and an empty file gives none before its finish.
  for (std::size_t sent = 0; sent < c.Size; sent += AsciiProtocol::BlockSize) {
    expected.push_back("status " + std::to_string(std::min(AsciiProtocol::BlockSize, c.Size - sent)));
  }
  expected.push_back("finish 0");
  EXPECT_EQ(f.Events, expected);
  // Compared inside EXPECT_TRUE so that a failure prints the short message and not thousands of
  // raw bytes.
  EXPECT_TRUE(f.Peer.Got == content) << "bytes changed or lost";
  // Finished only once the line has taken everything.
  EXPECT_EQ(f.PendingAtFinish, 0u);
  EXPECT_EQ(f.GotAtFinish, c.Size);
  EXPECT_LE(f.PeakPending, ComPort::OutSize);
  EXPECT_FALSE(f.Protocol.InProgress());
  if (c.HoldEvery > 0) {
    // The very first delivery starts a hold, so it takes a second one to show that the transfer
    // resumed and was stopped again.
    EXPECT_GT(f.Peer.Holds, 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, AsciiSend,
                         ::testing::Values(SendCase{"Empty", 0, false, 0}, SendCase{"OneByte", 1, false, 0},
                                           SendCase{"JustUnderABlock", 1999, false, 0},
                                           SendCase{"ExactlyOneBlock", 2000, false, 0},
                                           SendCase{"TwoBlocksAndABit", 4001, true, 0},
                                           SendCase{"LargerThanTheBuffer", 25007, true, 0},
                                           SendCase{"StalledByCts", 25007, true, 3000},
                                           SendCase{"StalledUnpaced", 12000, false, 2500}),
                         [](const auto& info) { return info.param.Name; });

TEST(AsciiSendTiming, PacedUploadTakesTheLineTime) {
  TransferFixture f;
  f.Devices.Pacing = true;
  TempFile file(Content(23040));
  // The simulated clock need not start at 0, so the test measures a difference.
  const std::int64_t start = f.Loop.NowMs();
  f.Start(file.Path);
  ASSERT_TRUE(f.Loop.RunUntil([&] { return f.Finished(); }));
  // 23040 bytes at 11520 bytes a second.
  EXPECT_NEAR(static_cast<double>(f.Loop.NowMs() - start), 2000.0, 50.0);
}

// A pty takes the whole file at once and says it holds nothing: the transfer still ends no sooner
// than the line time, counts no more as out than that time let go, and a hang-up within it fails.
TEST(AsciiSendTiming, ALineThatCannotCountItsOutputIsGivenTheLineTime) {
  for (const bool drop : {false, true}) {
    TransferFixture f;
    f.Devices.Pacing = true;
    f.Devices.HidesOutput = true;
    TempFile file(Content(11520));
    const std::int64_t start = f.Loop.NowMs();
    f.Start(file.Path);
    f.Loop.RunFor(500);
    EXPECT_FALSE(f.Finished()) << drop;
    EXPECT_EQ(f.Protocol.BytesHanded(), 11520u) << drop;
    EXPECT_LE(f.Protocol.BytesDrained(), 5800u) << drop;
    if (drop) f.Peer.DropLine("gone");
    ASSERT_TRUE(f.Loop.RunUntil([&] { return f.Finished(); }));
    if (drop) {
      EXPECT_EQ(f.Events.back(), "finish 3");
      EXPECT_LT(f.Protocol.BytesDrained(), f.Protocol.BytesHanded());
    } else {
      EXPECT_EQ(f.Events.back(), "finish 0");
      EXPECT_NEAR(static_cast<double>(f.Loop.NowMs() - start), 1000.0, 50.0);
      EXPECT_EQ(f.Protocol.BytesDrained(), 11520u);
    }
  }
}

TEST(AsciiSendTiming, TheFarEndsAnswerEndsATransferWhoseBytesAreAllHanded) {
  TransferFixture f;
  f.Devices.Pacing = true;
  TempFile file(Content(3000));
  f.Start(file.Path);
  f.Loop.RunFor(10);
  ASSERT_GT(f.Port.OutBuffUsed(), 0u);
  f.Protocol.FarEndAnswered();
  ASSERT_TRUE(f.Loop.RunUntil([&] { return f.Finished(); }));
  EXPECT_EQ(f.Events.back(), "finish 0");
  EXPECT_EQ(f.Protocol.BytesDrained(), 3000u);
}

TEST(AsciiSendTiming, TheFarEndsAnswerEndsTheWaitForTheLineTime) {
  TransferFixture f;
  f.Devices.HidesOutput = true;  // unpaced: the far end has it all at once
  TempFile file(Content(11520));
  const std::int64_t start = f.Loop.NowMs();
  f.Start(file.Path);
  f.Loop.RunFor(100);
  ASSERT_TRUE(f.Protocol.WaitingOutLineTime());
  f.Protocol.FarEndAnswered();
  ASSERT_TRUE(f.Loop.RunUntil([&] { return f.Finished(); }));
  EXPECT_LT(f.Loop.NowMs() - start, 500);
  EXPECT_EQ(f.Events.back(), "finish 0");
  EXPECT_EQ(f.Protocol.BytesDrained(), 11520u);
}

// Arrange is a plain function pointer, so its lambdas capture nothing and get the fixture as an
// argument.
struct FailureCase {
  const char* Name;
  int Code;
  // Arranges the failure; returns the path to send.
  std::string (*Arrange)(TransferFixture&, const std::string& goodPath);
};

class AsciiFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(AsciiFailure, ReportsErrorThenFinishBeforeTheNextTick) {
  const FailureCase& c = GetParam();
  TransferFixture f;
  f.Devices.Pacing = true;
  TempFile file(Content(30000));
  // A 1 ms ticker writes into the same event list. If the loop got as far as a tick between error
  // and finish, "tick" would stand between them and the check on the next entry would fail.
  TTimer ticker(f.Loop, 1, true);
  ticker.OnTimer = [&] { f.Events.push_back("tick"); };
  // Arrange runs before the transfer starts, so the delays it schedules count from the start.
  // 30000 bytes at 11520 a second take about 2.6 seconds, and a failure at 700 ms falls in the
  // middle.
  f.Start(c.Arrange(f, file.Path));
  ASSERT_TRUE(f.Loop.RunUntil([&] { return f.Finished(); }, 600000));
  ticker.SetEnabled(false);
  // Runs on after the finish so that a late second error or finish would be caught by the counts
  // below.
  f.Loop.RunFor(100);

  const auto error = std::find(f.Events.begin(), f.Events.end(), "error " + std::to_string(c.Code));
  ASSERT_NE(error, f.Events.end());
  // Guards the dereference below: the error may be the last entry.
  ASSERT_NE(error + 1, f.Events.end());
  EXPECT_EQ(*(error + 1), "finish " + std::to_string(c.Code));
  EXPECT_EQ(std::count_if(f.Events.begin(), f.Events.end(), [](const std::string& e) { return e.rfind("finish", 0) == 0; }), 1);
  EXPECT_EQ(std::count_if(f.Events.begin(), f.Events.end(), [](const std::string& e) { return e.rfind("error", 0) == 0; }), 1);
  EXPECT_FALSE(f.Protocol.InProgress());
}

INSTANTIATE_TEST_SUITE_P(
    Failures, AsciiFailure,
    ::testing::Values(
        FailureCase{"MissingFile", AsciiProtocol::ErrorCannotOpenFile,
                    [](TransferFixture&, const std::string& good) { return good + ".missing"; }},
        FailureCase{"PortCannotOpen", AsciiProtocol::ErrorLineFailed,
                    [](TransferFixture& f, const std::string& good) {
                      // The fixture leaves the port closed, so the refusal comes when the transfer
                      // itself tries to open it.
                      f.Devices.SetBusy(2, true);
                      return good;
                    }},
        FailureCase{"LineDropped", AsciiProtocol::ErrorLineFailed,
                    [](TransferFixture& f, const std::string& good) {
                      f.Loop.ScheduleAt(f.Loop.NowMs() + 700, [&f] { f.Peer.DropLine("gone"); });
                      return good;
                    }},
        FailureCase{"PortClosedUnderIt", AsciiProtocol::ErrorLineFailed,
                    [](TransferFixture& f, const std::string& good) {
                      f.Loop.ScheduleAt(f.Loop.NowMs() + 700, [&f] { f.Port.SetOpen(false); });
                      return good;
                    }},
        FailureCase{"CancelledByTheOwner", AsciiProtocol::ErrorCancelled,
                    [](TransferFixture& f, const std::string& good) {
                      f.Loop.ScheduleAt(f.Loop.NowMs() + 700, [&f] { f.Protocol.CancelTransmit(); });
                      return good;
                    }},
        FailureCase{"CtsNeverRaised", AsciiProtocol::ErrorTimeout,
                    [](TransferFixture& f, const std::string& good) {
                      // The wait is counted in ticks of TickMs. Shortening it to 3 brings the
                      // timeout on soon after CTS falls.
                      f.Protocol.HandshakeWait = 3;
                      f.Loop.ScheduleAt(f.Loop.NowMs() + 100, [&f] { f.Peer.SetClearToSend(false); });
                      return good;
                    }}),
    [](const auto& info) { return info.param.Name; });

TEST(AsciiSendRestart, SecondTransferAfterTheFirstFinishes) {
  TransferFixture f;
  TempFile first(Content(2500));
  TempFile second("abc");
  f.Start(first.Path);
  // A start while one is running raises and leaves the running transfer alone: the peer's bytes at
  // the end hold the first file exactly once.
  EXPECT_THROW(f.Protocol.StartTransmit(), Exception);
  ASSERT_TRUE(f.Loop.RunUntil([&] { return f.Finished(); }));
  // Without this, Finished() would find the first transfer's finish and the second wait would end
  // at once.
  f.Events.clear();
  f.Start(second.Path);
  ASSERT_TRUE(f.Loop.RunUntil([&] { return f.Finished(); }));
  EXPECT_EQ(f.Events, (std::vector<std::string>{"status 3", "finish 0"}));
  // The peer keeps collecting over both transfers, so the second file follows the first.
  EXPECT_EQ(f.Peer.Got, Content(2500) + "abc");
}

// Cancelled while the peer holds CTS low: what the port still held never reaches the peer, the
// cut line is ended by a lone carriage return, and the counts say how far the file got. They are
// final before the error event runs.
TEST(AsciiCancel, TakesBackWhatThePortHeldAndEndsTheCutLine) {
  TransferFixture f;
  f.Devices.Pacing = true;
  const std::string content = Content(30000);
  TempFile file(content);
  std::uint64_t handedAtError = 0;
  std::uint64_t drainedAtError = 0;
  // Replaces the fixture's handler, so it has to record the event itself. The counts are copied
  // here to be compared with those read after the finish.
  f.Protocol.OnProtocolError = [&](int code) {
    f.Events.push_back("error " + std::to_string(code));
    handedAtError = f.Protocol.BytesHanded();
    drainedAtError = f.Protocol.BytesDrained();
  };
  f.Start(file.Path);
  f.Loop.ScheduleAt(f.Loop.NowMs() + 300, [&f] { f.Peer.SetClearToSend(false); });
  // CTS has been low for 100 ms by now, so the port is holding bytes for the cancel to take back.
  f.Loop.ScheduleAt(f.Loop.NowMs() + 400, [&f] { f.Protocol.CancelTransmit(); });
  ASSERT_TRUE(f.Loop.RunUntil([&] { return f.Finished(); }));
  // With CTS up again, anything wrongly left in the port would now reach the peer and spoil the
  // comparison below.
  f.Peer.SetClearToSend(true);
  f.Loop.RunFor(500);

  EXPECT_EQ(f.Events.back(), "finish 5");
  const std::uint64_t handed = f.Protocol.BytesHanded();
  const std::uint64_t drained = f.Protocol.BytesDrained();
  EXPECT_EQ(handedAtError, handed);
  EXPECT_EQ(drainedAtError, drained);
  // Drained is what left the port and handed is what the transfer gave it. The gap between them is
  // what the cancel took back.
  EXPECT_LT(drained, handed);
  EXPECT_LT(handed, content.size());
  // The closing carriage return is not part of the file and is not in the drained count, so the
  // peer holds one byte more than drained.
  EXPECT_TRUE(f.Peer.Got == content.substr(0, drained) + "\r") << f.Peer.Got.size() << " bytes, " << drained << " drained";
  EXPECT_EQ(f.Port.OutBuffUsed(), 0u);
  // Nothing more is handed afterwards, and cancelling again changes nothing.
  f.Protocol.CancelTransmit();
  f.Loop.RunFor(500);
  EXPECT_EQ(f.Protocol.BytesHanded(), handed);
  EXPECT_EQ(f.Peer.Got.size(), drained + 1);
}

// Cancelled before a byte was handed: there is no cut line to end, and the port is not even opened.
TEST(AsciiCancel, BeforeTheFirstBlockSendsNothing) {
  TransferFixture f;
  TempFile file(Content(5000));
  f.Start(file.Path);
  // Called before the loop has run at all, while the start has neither opened the port nor handed
  // over a block.
  f.Protocol.CancelTransmit();
  ASSERT_TRUE(f.Loop.RunUntil([&] { return f.Finished(); }));
  f.Loop.RunFor(100);
  EXPECT_EQ(f.Events, (std::vector<std::string>{"error 5", "finish 5"}));
  EXPECT_EQ(f.Peer.Got, "");
  EXPECT_FALSE(f.Devices.IsOpen(2));
  EXPECT_EQ(f.Protocol.BytesHanded(), 0u);
  EXPECT_EQ(f.Protocol.BytesDrained(), 0u);
}

// A line that drops takes the bytes the device still held with it: they were handed, never drained.
TEST(AsciiCancel, ADroppedLineCountsWhatNeverLeft) {
  TransferFixture f;
  f.Devices.Pacing = true;
  TempFile file(Content(30000));
  f.Start(file.Path);
  f.Loop.ScheduleAt(f.Loop.NowMs() + 300, [&f] { f.Peer.DropLine("gone"); });
  ASSERT_TRUE(f.Loop.RunUntil([&] { return f.Finished(); }));
  EXPECT_EQ(f.Events.back(), "finish 3");
  // No carriage return is added here, unlike after a cancel: the line is gone, so the drained
  // count matches the peer's bytes exactly.
  EXPECT_EQ(f.Protocol.BytesDrained(), f.Peer.Got.size());
  EXPECT_LT(f.Protocol.BytesDrained(), f.Protocol.BytesHanded());
}

}  // namespace

namespace {

// A line that says when it has room, as a tty's write watch does: what it holds leaves only when
// the test says so, and it reports room only when the test fires it.
class RoomLine : public SerialDevice {
 public:
  void Write(std::string_view bytes) override {
    Held += bytes.size(), Written += bytes;
    PeakHeld = std::max(PeakHeld, Held);
  }
  std::size_t PendingOutput() const override {
    ++Looks;
    return Held;
  }
  void PurgeOutput() override { Held = 0; }
  void SetBaud(int) override {}
  void Close() override {}
  bool AskForRoom() override { return Asked = true; }
  void Room() {
    Asked = false;
    if (OnRoom) OnRoom();
  }
  std::size_t Held = 0;
  std::size_t PeakHeld = 0;
  std::string Written;
  bool Asked = false;
  // On a tty each is a system call.
  mutable int Looks = 0;
};

class RoomLines : public SerialDeviceFactory {
 public:
  std::unique_ptr<SerialDevice> Open(int, const SerialSettings&) override {
    auto line = std::make_unique<RoomLine>();
    // The port owns the device. This pointer is for the test's use and is good only while the port
    // keeps the line open.
    Line = line.get();
    return line;
  }
  RoomLine* Line = nullptr;
};

// Starts the transfer in its constructor, after the handlers are set, so a test begins with the
// line full and the upload waiting.
class RoomFixture {
 public:
  RoomFixture() {
    Protocol.OnProtocolError = [this](int code) { Errors.push_back(code); };
    Protocol.OnProtocolFinish = [this](int) { Finished = true; };
    Protocol.FileMask = File.Path;
    Protocol.StartTransmit();
    // The buffer fills with what fits; then the transfer waits for the line.
    Loop.RunFor(10);
  }
  // Line is null until the port opens, which the short run in the constructor has brought about.
  std::size_t Sent() const { return Devices.Line->Written.size(); }

  SimEventLoop Loop;
  RoomLines Devices;
  ComPort Port{Loop, Devices};
  AsciiProtocol Protocol{Loop, Port};
  TempFile File{Content(20000)};
  std::vector<int> Errors;
  bool Finished = false;
};

}  // namespace

TEST(AsciiRoom, TheLineSaysWhenTheNextBlockGoes) {
  RoomFixture f;
  const std::size_t first = f.Sent();
  ASSERT_GT(first, 0u);
  ASSERT_TRUE(f.Devices.Line->Asked);
  // The line has emptied without a word: nothing more goes before the watchdog.
  f.Devices.Line->Held = 0;
  // The constructor has already run 10 ms, so this stops just short of the watchdog and the 40 ms
  // below carry it past.
  f.Loop.RunFor(AsciiProtocol::RoomWatchdogMs - 20);
  EXPECT_EQ(f.Sent(), first) << "looked at the port on a fixed period while the line could say so";
  f.Loop.RunFor(40);
  const std::size_t afterWatchdog = f.Sent();
  EXPECT_GT(afterWatchdog, first) << "a line that never reports room stalled the upload";
  // Said by the line, the next block goes at once.
  f.Devices.Line->Held = 0;
  f.Devices.Line->Room();
  f.Loop.RunFor(1);
  EXPECT_GT(f.Sent(), afterWatchdog);
  // Each round empties the line and reports room. The bound of 100 keeps a stuck upload from
  // looping for ever.
  for (int i = 0; i < 100 && !f.Finished; ++i) {
    f.Devices.Line->Held = 0;
    f.Devices.Line->Room();
    f.Loop.RunFor(1);
  }
  EXPECT_TRUE(f.Finished);
  EXPECT_TRUE(f.Devices.Line->Written == Content(20000));
  EXPECT_TRUE(f.Errors.empty());
}

TEST(AsciiRoom, ALineThatNeverTakesMoreStillGivesUp) {
  RoomFixture f;
  const std::int64_t waitMs = static_cast<std::int64_t>(f.Protocol.HandshakeWait) * AsciiProtocol::TickMs;
  // The test never lowers Held, so the line takes nothing more. 100 ms before the full wait the
  // transfer must still be trying.
  f.Loop.RunFor(waitMs - 100);
  EXPECT_FALSE(f.Finished);
  // The extra watchdog period leaves time for the transfer to look at the port again and find the
  // wait used up.
  f.Loop.RunFor(AsciiProtocol::RoomWatchdogMs + 200);
  EXPECT_TRUE(f.Finished);
  EXPECT_EQ(f.Errors, std::vector<int>{AsciiProtocol::ErrorTimeout});
}

// A look at the line is a system call on a tty: the transfer asks only where the answer decides
// something. Four blocks fit the empty buffer; it looks when the line has taken some and when the
// next block might not fit, not before every block.
TEST(AsciiRoom, LooksAtTheLineOnlyWhereTheAnswerDecides) {
  RoomFixture f;
  int rooms = 0;
  for (; rooms < 100 && !f.Finished; ++rooms) {
    f.Devices.Line->Held = 0;
    f.Devices.Line->Room();
    f.Loop.RunFor(1);
  }
  ASSERT_TRUE(f.Finished);
  EXPECT_TRUE(f.Devices.Line->Written == Content(20000));
  // Each room: one look when woken, one when the buffer may be full; the first fill and the end
  // (the finish counts what is left) add a few.
  EXPECT_LE(f.Devices.Line->Looks, 2 * rooms + 4) << rooms << " rooms";
}

// Another writer between two looks makes the last figure wrong: the transfer looks again rather
// than overfill the port's buffer on the strength of it.
TEST(AsciiRoom, BytesWrittenByAnotherSendTheTransferBackToTheLine) {
  RoomFixture f;
  bool written = false;
  f.Protocol.OnProtocolStatus = [&](std::size_t) {
    if (written) return;
    written = true;
    f.Port.PutString(std::string(ComPort::OutSize - AsciiProtocol::BlockSize, 'x'));
  };
  for (int i = 0; i < 100 && !f.Finished; ++i) {
    f.Devices.Line->Held = 0;
    f.Devices.Line->Room();
    f.Loop.RunFor(1);
  }
  ASSERT_TRUE(written);
  EXPECT_TRUE(f.Finished);
  EXPECT_LE(f.Devices.Line->PeakHeld, ComPort::OutSize);
}
