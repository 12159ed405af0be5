// Runs recorded against every fault the virtual modem makes, on the virtual clock, and replayed
// against the utility by a modem that knows nothing but the trace: the replayed run must say what
// the recorded one said (log lines, port rows, verdict) and end with the same exit status.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "frontends/run_trace.h"
#include "tests/frontends/console_run_fixture.h"
#include "virtual_modem/replay_modem.h"
#include "trace/trace_format.h"
#include "trace/trace_timeline.h"

namespace {

// Records headless flash runs to a trace, plays the trace back through a replay modem and compares
// what both runs showed. HeadlessRun builds the application and drives the loop until the front
// end has finished; Record does the same with the ports wrapped by a RunTrace. Replay starts from
// a fresh HeadlessRun, whose modem gets its answers from the trace. A table of faults feeds the
// main test, while the RecordedFailure fixture gives one failed run to the tests that cut or alter
// its trace. This struct holds what the runs are compared by.
struct RunResult {
  std::vector<std::string> Out;  // the event log and the port rows, as stdout has them
  int Status = -1;
  std::string Verdict;
  std::string Err;
};

// One headless run on the virtual clock with --yes, the modem on COM1; devices may be the
// recording's view of the fixture's ports.
class HeadlessRun : public ConsoleRunFixture {
 public:
  // Set here so that recorded and replayed runs have it alike, since both are made from this
  // class.
  HeadlessRun() { Devices.Pacing = true; }

  // The packed program is written first, because the application is given its path. The front end
  // is made before the application that refers to it, and is attached before anything is shown.
  // The result is gathered after the loop has stopped.
  RunResult Go(SerialDeviceFactory& devices, const std::function<void(FlashApplication&)>& attached = {}) {
    const std::string program = (Dir / "pelmora-flash-test").string();
    WritePackedUtility(program, Pack);
    ConsoleOptions options;
    options.AssumeYes = true;
    Front = std::make_unique<ConsoleFrontEnd>(Loop, Out, Err, options, [](auto) {});
    App = std::make_unique<FlashApplication>(Loop, devices, *Front, program, std::vector<std::string>{});
    Front->Attach(*App);
    // Called ahead of Show, so a trace attached here is in place before the run begins.
    if (attached) attached(*App);
    App->Show();
    Loop.RunUntil([this] { return Front->Finished(); });
    return {OutLines(), Front->Status(), Front->Report().Verdict, Err.str()};
  }

  // Records the run into path.
  RunResult Record(const std::string& path, bool carryUploads = false) {
    // Go receives the ports of the trace instead of the fixture's own, which puts the recorder
    // between the utility and the modem.
    RunTrace trace(Loop, Devices, path, carryUploads);
    // Trouble with the trace goes to Err under the prefix "trace: ", apart from Out. The tests
    // search for that prefix.
    trace.OnFailure([this](const std::string& why) { Err << "trace: " << why << "\n"; });
    RunResult result = Go(trace.Devices(), [&trace](FlashApplication& app) { trace.Attach(app); });
    // Status and verdict are known only once Go has returned, so the end record is written last;
    // the tests expect it as the last one in the file.
    trace.End(result.Status, result.Verdict);
    return result;
  }
};

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The run a trace replays to, with the modem it was played by.
struct Replayed {
  RunResult Result;
  bool Diverged = false;
  std::string Why;
  bool PlayedThrough = false;
};

// startAfterMs: how long the machine has been up when the replay begins.
Replayed Replay(const Trace& trace, bool fast = false, std::int64_t startAfterMs = 0) {
  HeadlessRun run;
  if (startAfterMs > 0) run.Loop.RunFor(startAfterMs);
  ReplayModem modem(run.Loop, trace, ReplayOptions{fast, 0});
  run.Devices.Attach(modem.Com(), modem);
  Replayed replayed;
  replayed.Result = run.Go(run.Devices);
  replayed.Diverged = modem.Diverged();
  replayed.Why = modem.Why();
  replayed.PlayedThrough = modem.PlayedThrough();
  return replayed;
}

// Fault edits the modem's options before the recording. Replayed is true unless a row says
// otherwise; the two rows that set it to false use CTS holds.
struct FaultCase {
  const char* Name;
  std::function<void(VirtualModemOptions&)> Fault;
  int Status;  // what the recorded run ends with
  bool Replayed = true;
};

// Status is what the recorded run must exit with, so a fault the utility copes with has 0. Names
// also become test names, so they must stay distinct once their punctuation is replaced.
const FaultCase Faults[] = {
    {"none", [](VirtualModemOptions&) {}, 0},
    {"fail verdict on the main upload",
     [](VirtualModemOptions& m) {
       m.Faults.FailVerdict = true;
       m.Faults.FaultyUpload = 2;
     },
     2},
    {"no verdict", [](VirtualModemOptions& m) { m.Faults.NoVerdict = true; }, 0},
    {"silent on ATI3", [](VirtualModemOptions& m) { m.Faults.SilentOn.insert("ATI3"); }, 1},
    {"ERROR to AT{A}", [](VirtualModemOptions& m) { m.Faults.ErrorOn.insert("AT{A}"); }, 2},
    {"late ATGBOOT5", [](VirtualModemOptions& m) { m.Faults.LateOn["ATGBOOT5"] = 1500; }, 0},
    {"garbage ahead of answers", [](VirtualModemOptions& m) { m.Faults.Garbage = "\x13~"; }, 0},
    {"hang-up mid-upload", [](VirtualModemOptions& m) { m.Faults.DropAfterBytes = 20000; }, 4},
    {"command mode after upload", [](VirtualModemOptions& m) { m.Faults.CommandModeAfterUpload = true; }, 2},
    {"main code missing after upload", [](VirtualModemOptions& m) { m.Faults.CodeAfterUpload = ModemCode::Missing; }, 2},
    {"silent after upload", [](VirtualModemOptions& m) { m.Faults.SilentAfterUpload = true; }, 2},
    {"no prompt on a lone return", [](VirtualModemOptions& m) { m.Faults.NoPromptOnLoneReturn = true; }, 0},
    {"starts with its code missing", [](VirtualModemOptions& m) { m.Start = ModemStart::CodeMissing; }, 0},
    {"loader gives up mid-upload", [](VirtualModemOptions& m) { m.RxTimeoutMs = 50; m.CtsHoldEvery = 4096; m.CtsHoldMs = 200; }, 2,
     false},
    {"CTS held while programming", [](VirtualModemOptions& m) { m.CtsHoldEvery = 2048; m.CtsHoldMs = 40; }, 0, false},
};

class RecordAndReplay : public ::testing::TestWithParam<FaultCase> {};

TEST_P(RecordAndReplay, TheReplayedRunEndsAsRecorded) {
  const FaultCase& c = GetParam();
  HeadlessRun recording;
  // The options are changed before AddModem, as in RecordedFailure; keep this order so that the
  // modem starts with the fault.
  c.Fault(recording.Modem);
  recording.AddModem(1);
  const std::string path = (recording.Dir / "run.trace").string();
  const RunResult recorded = recording.Record(path);
  EXPECT_EQ(recorded.Status, c.Status) << recorded.Err;
  // A trace that could not be written is reported here, before the file is read back.
  EXPECT_EQ(recorded.Err.find("trace:"), std::string::npos) << recorded.Err;

  const Trace trace = ReadTraceFile(path);
  ASSERT_FALSE(trace.Cut);
  ASSERT_FALSE(trace.Records.empty());
  // The trace holds what the run showed, in order: every stdout line is a log line or a row of it.
  std::vector<std::string> traced;
  // Rebuilds stdout from the trace: a log record is a line as it stands, and a row gets its port
  // in front, as in "COM1: STRATA56 modem found."
  for (const TraceRecord& r : trace.Records) {
    if (r.Kind == TraceKind::Log) traced.push_back(r.Text);
    if (r.Kind == TraceKind::Row) traced.push_back("COM" + std::to_string(r.Com) + ": " + r.Text);
  }
  EXPECT_EQ(traced, recorded.Out);
  EXPECT_EQ(trace.Records.back().Kind, TraceKind::End);
  EXPECT_EQ(trace.Records.back().Number, recorded.Status);
  // No firmware in it: the uploads are there as their length and digest, the commands as bytes.
  for (const TraceRecord& r : trace.Records) {
    if (r.Kind == TraceKind::Tx) {
      // Commands are far shorter than 64 bytes, so firmware carried as bytes would exceed the
      // limit.
      EXPECT_LT(r.Bytes.size(), 64u) << r.Bytes;
    }
  }

  if (!c.Replayed) return;  // the modem's flow-control holds are not in a trace
  const Replayed replayed = Replay(trace);
  EXPECT_FALSE(replayed.Diverged) << replayed.Why << "\n" << TraceTimeline(trace, [](const std::string& s) { return s; });
  // Checked besides Diverged, so that a replay that matched but did not get to the end of the
  // trace fails as well.
  EXPECT_TRUE(replayed.PlayedThrough);
  EXPECT_EQ(replayed.Result.Out, recorded.Out);
  EXPECT_EQ(replayed.Result.Status, recorded.Status);
  EXPECT_EQ(replayed.Result.Verdict, recorded.Verdict);
}

// GoogleTest takes letters, digits and underscores in these names: "ERROR to AT{A}" becomes
// "ERROR_to_AT_A_". The cast is needed because isalnum is undefined for a negative char.
INSTANTIATE_TEST_SUITE_P(EveryFault, RecordAndReplay, ::testing::ValuesIn(Faults), [](const auto& info) {
  std::string name;
  for (char ch : std::string(info.param.Name)) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return name;
});

// Holds one recording whose second upload gets a failing verdict. Tests work on text or on a Trace
// parsed from it, so their changes do not touch the file.
class RecordedFailure : public ::testing::Test {
 protected:
  void SetUp() override {
    recording.Modem.Faults.FailVerdict = true;
    recording.Modem.Faults.FaultyUpload = 2;
    recording.AddModem(1);
    path = (recording.Dir / "run.trace").string();
    recorded = recording.Record(path);
    text = ReadFile(path);
  }
  HeadlessRun recording;
  std::string path;
  RunResult recorded;
  std::string text;
};

TEST_F(RecordedFailure, ACutTraceReplaysUpToTheCut) {
  std::vector<std::size_t> lineEnds;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Stores the offset just behind the line end, so a cut there keeps the line whole.
    if (text[i] == '\n') lineEnds.push_back(i + 1);
  }
  // Makes sure of several cuts: 21 line ends already give those at indexes 1, 8 and 15.
  ASSERT_GT(lineEnds.size(), 20u);
  // Every seventh line, and once inside a line.
  std::vector<std::size_t> cuts;
  // Index 0 is the end of the header, so the shortest cut keeps the header and one record.
  for (std::size_t i = 1; i < lineEnds.size(); i += 7) cuts.push_back(lineEnds[i]);
  // Nine bytes into the line after the middle one, which leaves a broken last record.
  cuts.push_back(lineEnds[lineEnds.size() / 2] + 9);
  for (std::size_t cut : cuts) {
    SCOPED_TRACE(cut);
    const Trace trace = ReadTrace(std::string_view(text).substr(0, cut));
    std::vector<std::string> upToCut;
    for (const TraceRecord& r : trace.Records) {
      if (r.Kind == TraceKind::Log) upToCut.push_back(r.Text);
      if (r.Kind == TraceKind::Row) upToCut.push_back("COM" + std::to_string(r.Com) + ": " + r.Text);
    }
    const Replayed replayed = Replay(trace, true);
    // Must stop the test here, because the range below would run past the end of a shorter Out.
    ASSERT_GE(replayed.Result.Out.size(), upToCut.size());
    // Compares the beginning only: the utility may go on after the cut and say more than the trace
    // holds.
    EXPECT_EQ(std::vector<std::string>(replayed.Result.Out.begin(), replayed.Result.Out.begin() + upToCut.size()), upToCut);
  }
}

TEST_F(RecordedFailure, AnotherUtilityIsToldWhereItFirstDiffers) {
  Trace trace = ReadTrace(text);
  // The recorded utility asked for the product with ATI3; pretend it had asked ATI4.
  std::int64_t recordedAt = 0;
  for (TraceRecord& r : trace.Records) {
    if (r.Kind == TraceKind::Tx && r.Bytes == "ATI3\r") {
      r.Bytes = "ATI4\r";
      recordedAt = r.AtMs;
      break;
    }
  }
  // On a machine up for a day: the time is counted from the replay's start, not from the boot.
  const Replayed replayed = Replay(trace, true, 86400000);
  ASSERT_TRUE(replayed.Diverged);
  EXPECT_NE(replayed.Why.find("the utility sent \"ATI3<CR>\" where the recording has \"ATI4<CR>\""), std::string::npos)
      << replayed.Why;
  EXPECT_NE(replayed.Why.find("step 1"), std::string::npos) << replayed.Why;
  const long long at = std::stoll(replayed.Why.substr(replayed.Why.find("at ") + 3));
  EXPECT_LT(at, recordedAt + 60000) << replayed.Why;
  EXPECT_NE(replayed.Result.Status, 0);
}

// An upload that differs is named by both digests and both sizes: the same size with other
// bytes, one the recording has longer, and one it has shorter.
TEST_F(RecordedFailure, AnUploadThatDiffersIsNamedByItsSizeAndDigest) {
  const Trace recordedTrace = ReadTrace(text);
  const TraceRecord* upload = nullptr;
  for (const TraceRecord& r : recordedTrace.Records) {
    if (r.Summarised()) {
      upload = &r;
      break;
    }
  }
  ASSERT_NE(upload, nullptr);
  const std::uint64_t sent = upload->Length;
  struct Case {
    std::uint64_t RecordedLength;
    std::string RecordedSha;
  };
  const Case cases[] = {{sent, std::string(64, '0')}, {sent + 100, upload->Sha256}, {sent - 100, upload->Sha256}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.RecordedLength);
    Trace trace = recordedTrace;
    for (TraceRecord& r : trace.Records) {
      if (r.Summarised()) {
        r.Length = c.RecordedLength;
        r.Sha256 = c.RecordedSha;
        break;
      }
    }
    const Replayed replayed = Replay(trace, true);
    ASSERT_TRUE(replayed.Diverged);
    EXPECT_NE(replayed.Why.find("the utility sent an upload of " + std::to_string(sent) + " bytes (SHA-256 " +
                                upload->Sha256 + ") where the recording has " + std::to_string(c.RecordedLength) +
                                " bytes (SHA-256 " + c.RecordedSha + ")"),
              std::string::npos)
        << replayed.Why;
  }
}

TEST(RecordUploads, PutsTheUploadsOnTheLineInTheTraceAndStillReplays) {
  HeadlessRun recording;
  VirtualModem& modem = recording.AddModem(1);
  const std::string path = (recording.Dir / "run.trace").string();
  // With true the uploads are carried as bytes, so no record may be summarised.
  const RunResult recorded = recording.Record(path, true);
  ASSERT_EQ(recorded.Status, 0);
  const Trace trace = ReadTraceFile(path);
  std::string written;
  for (const TraceRecord& r : trace.Records) {
    EXPECT_FALSE(r.Summarised());
    // Joined over the Tx records, so an upload is found even if it was sent in several writes.
    if (r.Kind == TraceKind::Tx) written += r.Bytes;
  }
  ASSERT_EQ(modem.Uploads().size(), 2u);
  for (const ModemUpload& upload : modem.Uploads()) EXPECT_NE(written.find(upload.Text), std::string::npos);
  const Replayed replayed = Replay(trace, true);
  EXPECT_FALSE(replayed.Diverged) << replayed.Why;
  EXPECT_EQ(replayed.Result.Out, recorded.Out);
  EXPECT_EQ(replayed.Result.Status, 0);
}

TEST(TraceNotWritten, IsToldOnceAndTheFlashGoesOn) {
  // /dev/full can be opened but its writes fail for lack of space; the other path cannot be opened
  // at all. Both must lead to the same single message.
  for (const char* path : {"/dev/full", "/nonexistent-folder/run.trace"}) {
    SCOPED_TRACE(path);
    HeadlessRun plain;
    VirtualModem& plainModem = plain.AddModem(1);
    // The same flash without a trace, as the measure for output and modem state below.
    const RunResult without = plain.Go(plain.Devices);

    HeadlessRun run;
    VirtualModem& modem = run.AddModem(1);
    const RunResult with = run.Record(path);
    EXPECT_EQ(with.Status, 0);
    EXPECT_EQ(with.Out, without.Out);  // never an event-log line
    EXPECT_EQ(modem.Account(), plainModem.Account());
    EXPECT_EQ(modem.Account().Held(), HeldCode::New);
    std::size_t told = 0;
    // Counts the reports; going on from at + 1 keeps the search from finding the same one again.
    for (std::size_t at = with.Err.find("trace: "); at != std::string::npos; at = with.Err.find("trace: ", at + 1)) ++told;
    EXPECT_EQ(told, 1u) << with.Err;
    EXPECT_NE(with.Err.find(std::string("the trace ") + path + " could not be written"), std::string::npos) << with.Err;
  }
}

}  // namespace
