// The virtual modem as the flasher meets it: command mode, the boot loader, HEX uploads and the
// faults it can be told to show, over a simulated line; and its account of what it really holds.
#include "virtual_modem/virtual_modem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/exceptions.h"
#include "platform/loop/sim_event_loop.h"
#include "platform/serial/ascii_protocol.h"
#include "platform/serial/com_port.h"
#include "platform/serial/sim_serial.h"
#include "tests/platform/serial/temp_file.h"
#include "tests/tools/hex_text.h"

namespace {

// Talks to a VirtualModem over a simulated serial line and checks its replies, its own records and
// its account of the code it holds. ModemLine joins the parts: the host's port writes, the virtual
// clock runs for the given time, and the bytes that came back are read. That time decides which
// answers, delays and time-outs a test gets to see. An upload has to follow an order: reach the
// boot loader, by ATGBOOT5 or by starting with damaged code, ask with AT{A}, then send the HEX
// text. Account tests look past the modem's words, since some faults make it misreport an upload.
class ModemLine {
 public:
  // Here pacing slows the simulated devices on the host's side; the modem's own answers are paced
  // by the Pace option instead.
  explicit ModemLine(VirtualModemOptions options = {}, bool pacing = false) : Modem(Loop, std::move(options)) {
    Devices.Pacing = pacing;
    // Attached before the port opens, so the open finds a device on COM1.
    Devices.Attach(1, Modem);
    Port.SetOpen(true);
  }

  // Sends text, lets the line run for ms, and returns what came back.
  std::string Say(const std::string& text, int ms = 100) {
    Port.PutString(text);
    // Bytes left unread from an earlier send are returned along with the new ones; the
    // late-command test relies on this.
    Loop.RunFor(ms);
    return Drain();
  }
  // Reads what has arrived without running the loop, so the rest of an answer still on its way is
  // not included. A copy goes to Heard, which lets a test search the whole session after the
  // single replies have been consumed.
  std::string Drain() {
    std::string out;
    while (Port.InBuffUsed() > 0) out += Port.GetChar();
    Heard += out;
    return out;
  }
  bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

  // Built from the top down and destroyed from the bottom up: the port goes first and the loop the
  // others run on goes last. Changing the order would leave a member using one that is not there.
  SimEventLoop Loop;
  SimSerialDeviceFactory Devices{Loop};
  VirtualModem Modem;
  ComPort Port{Loop, Devices};
  std::string Heard;  // everything drained so far
};

// Reply joins the answers to all the sends, so a case fixes their order but not which send brought
// which part.
struct ExchangeCase {
  const char* Name;
  ModemStart Start;
  std::vector<std::string> Sent;  // each sent 50 ms apart
  std::string Reply;              // exactly what comes back, echo included
  ModemState After;
};

class ModemExchange : public ::testing::TestWithParam<ExchangeCase> {};

TEST_P(ModemExchange, AnswersAsTheFlasherExpects) {
  const ExchangeCase& c = GetParam();
  VirtualModemOptions o;
  o.Start = c.Start;
  o.ProductName = "Strata Test";
  o.BootModel = "PS56K";
  // Shown by the modem with three digits, as "Country code 022".
  o.CountryCode = 22;
  ModemLine line(o);
  std::string got;
  for (const std::string& s : c.Sent) got += line.Say(s, 50);
  EXPECT_EQ(got, c.Reply);
  EXPECT_EQ(line.Modem.State(), c.After);
}

// Starts with a line end of its own, so after the echo of a return it reads CR, CR, LF, Boot>.
const std::string loaderPrompt = "\r\nBoot>";

// The echo gives back the characters as typed, lower case and backspaces included, while the
// command is read after editing: ATY, a backspace and Y14 make ATY14, and ati3 works as ATI3. A
// start with corrupt or missing code puts the modem straight into the loader, so those cases need
// no ATGBOOT5.
INSTANTIATE_TEST_SUITE_P(
    Dialogue, ModemExchange,
    ::testing::Values(
        ExchangeCase{"At", ModemStart::CommandMode, {"AT\r"}, "AT\r\r\nOK\r\n", ModemState::CommandMode},
        ExchangeCase{"ProductName", ModemStart::CommandMode, {"ati3\r"}, "ati3\r\r\nStrata Test\r\n\r\nOK\r\n",
                     ModemState::CommandMode},
        ExchangeCase{"CountryQueryWithBackspace", ModemStart::CommandMode, {"ATY", "\b", "Y14\r"},
                     "ATY\bY14\r\r\nCountry code 022\r\n\r\nOK\r\n", ModemState::CommandMode},
        ExchangeCase{"UnknownCommand", ModemStart::CommandMode, {"AT{A}\r"}, "AT{A}\r\r\nERROR\r\n",
                     ModemState::CommandMode},
        ExchangeCase{"StartCodeWhileRunning", ModemStart::CommandMode, {"ATGM\r"}, "ATGM\r\r\nOK\r\n",
                     ModemState::CommandMode},
        ExchangeCase{"IntoTheBootLoader", ModemStart::CommandMode, {"ATGBOOT5\r", "\r"},
                     "ATGBOOT5\r" + loaderPrompt + "\r" + loaderPrompt, ModemState::BootLoader},
        ExchangeCase{"LoaderAnswersAtWithItsPrompt", ModemStart::CodeCorrupt, {"AT\r"}, "AT\r" + loaderPrompt,
                     ModemState::BootLoader},
        ExchangeCase{"LoaderDoesNotKnowAti3", ModemStart::CodeCorrupt, {"ATI3\r"},
                     "ATI3\r\r\nERROR\r\n" + loaderPrompt, ModemState::BootLoader},
        ExchangeCase{"LoaderModel", ModemStart::CodeMissing, {"ATI0\r"}, "ATI0\r\r\nPS56K\r\n" + loaderPrompt,
                     ModemState::BootLoader},
        ExchangeCase{"LoaderReadyForHex", ModemStart::CodeCorrupt, {"AT{A}\r"}, "AT{A}\r\r\nProg HEX\r\n",
                     ModemState::ReceivingHex},
        ExchangeCase{"StartCorruptCode", ModemStart::CodeCorrupt, {"ATGM\r"}, "ATGM\r\r\nCorrupt\r\n" + loaderPrompt,
                     ModemState::BootLoader},
        ExchangeCase{"StartMissingCode", ModemStart::CodeMissing, {"ATGM\r"}, "ATGM\r\r\nMissing\r\n" + loaderPrompt,
                     ModemState::BootLoader},
        ExchangeCase{"StartIntactCode", ModemStart::CommandMode, {"ATGBOOT5\r", "ATGM\r", "AT\r"},
                     "ATGBOOT5\r" + loaderPrompt + "ATGM\r\r\nStarting Modem Code\r\nAT\r\r\nOK\r\n",
                     ModemState::CommandMode}),
    [](const auto& info) { return info.param.Name; });

// Commands are recorded as the modem understood them, without the return and with the backspace
// applied: "ATY\bY14" is listed as ATY14.
TEST(VirtualModemTest, RecordsCommandsAndTheReset) {
  ModemLine line;
  line.Say("AT\r");
  line.Say("ATY\bY14\r");
  EXPECT_FALSE(line.Modem.ResetReceived());
  EXPECT_TRUE(line.Has(line.Say(std::string(VirtualModem::ResetCommand) + "\r"), "OK"));
  EXPECT_TRUE(line.Modem.ResetReceived());
  EXPECT_EQ(line.Modem.Commands(), (std::vector<std::string>{"AT", "ATY14", VirtualModem::ResetCommand}));
}

// Into the loader, ask for HEX, send text; returns what the modem said after the text.
std::string Upload(ModemLine& line, const std::string& text, int afterMs = 100) {
  // The replies to both commands are read and dropped here, so the caller gets just what follows
  // the text. The modem must be in command mode or at the loader's prompt when this starts.
  line.Say("ATGBOOT5\r");
  line.Say("AT{A}\r");
  return line.Say(text, afterMs);
}

struct UploadCase {
  const char* Name;
  std::string Text;
  bool Succeeds;
  std::string FailureHas;
};

class ModemUploadTest : public ::testing::TestWithParam<UploadCase> {};

TEST_P(ModemUploadTest, VerifiesEveryRecord) {
  const UploadCase& c = GetParam();
  ModemLine line;
  // 2500 ms outlasts the two seconds of silence after which the loader gives up on a file without
  // an end record. A bad record in a file that has its end record brings the same words sooner,
  // within the 100 ms other tests allow.
  const std::string verdict = Upload(line, c.Text, 2500);
  EXPECT_TRUE(line.Has(verdict, c.Succeeds ? "Program was successful" : "No RX data timeout")) << verdict;
  EXPECT_FALSE(line.Has(verdict, c.Succeeds ? "No RX data timeout" : "Program was successful")) << verdict;
  ASSERT_EQ(line.Modem.Uploads().size(), 1u);
  const ModemUpload& u = line.Modem.Uploads()[0];
  // The text is kept as it arrived, line ends and junk included, also when the upload failed.
  EXPECT_EQ(u.Text, c.Text);
  EXPECT_EQ(u.Succeeded, c.Succeeds);
  // On the line every failure reads as a time-out; the real reason is found in the modem's own
  // record of the upload.
  EXPECT_TRUE(line.Has(u.Failure, c.FailureHas)) << u.Failure;
  EXPECT_EQ(line.Modem.State(), ModemState::BootLoader);
}

// The index must lie inside the text. In a HEX record the data starts at index 9, after the colon,
// length, address and type, so index 12 is the second digit of the second data byte. Writing F
// there leaves a valid digit but a wrong checksum.
std::string WithByteChanged(std::string text, std::size_t at, char c) {
  text[at] = c;
  return text;
}

// Cutting 2 characters removes the last CR LF, and cutting 13 removes the whole end record: 11
// characters plus its line end. In the short record, length 04 promises four data bytes and a
// checksum, but a single byte, 01, follows the type.
INSTANTIATE_TEST_SUITE_P(
    Records, ModemUploadTest,
    ::testing::Values(
        UploadCase{"Good", HexFile(1000), true, ""},
        UploadCase{"LineFeedsOnly", HexFile(100, "\n"), true, ""},
        UploadCase{"NoLineEndAfterTheLast", HexFile(40).substr(0, HexFile(40).size() - 2), true, ""},
        UploadCase{"BadChecksum", WithByteChanged(HexFile(100), 12, 'F'), false, "record 1: checksum"},
        UploadCase{"NotHex", WithByteChanged(HexFile(100), 50, 'G'), false, "hex digit"},
        UploadCase{"ShortRecord", ":0400000001\r\n" + HexRecord(1, 0, "") + "\r\n", false, "length"},
        UploadCase{"JunkBetweenRecords", HexRecord(0, 0, "ab") + "\r\nxx\r\n" + HexRecord(1, 0, "") + "\r\n", false,
                   "outside a record"},
        UploadCase{"NoEndOfFile", HexFile(100).substr(0, HexFile(100).size() - 13), false, "no data"}),
    [](const auto& info) { return info.param.Name; });

TEST(VirtualModemTest, UploadTimesOutAfterTwoSecondsOfSilence) {
  ModemLine line;
  const std::string partial = HexRecord(0, 0, "0123456789abcdef") + "\r\n";
  // The empty reply shows two things: 1900 ms is too soon for the time-out, and HEX data is not
  // echoed the way commands are.
  EXPECT_EQ(Upload(line, partial, 1900), "");
  line.Say(partial, 1900);  // data again: the time-out starts over
  EXPECT_EQ(line.Drain(), "");
  // Now 1900 + 200 = 2100 ms have passed since the last data, just over the limit. Counted from
  // the first record it would have run out long before.
  line.Loop.RunFor(200);
  EXPECT_TRUE(line.Has(line.Drain(), "No RX data timeout"));
}

// ATGM serves as the probe between the uploads: the loader refuses to start the code until the
// second one, the main code, is in.
TEST(VirtualModemTest, LoaderModelAndCodeFollowTheUploads) {
  VirtualModemOptions o;
  o.Start = ModemStart::CodeCorrupt;
  o.BootModel = "B1";
  o.MainModel = "M2";
  ModemLine line(o);
  EXPECT_TRUE(line.Has(line.Say("ATI0\r"), "B1"));
  line.Say("AT{A}\r");
  line.Say(HexFile(64));
  // The boot code is in; the main code is still damaged, and the loader now speaks for the main code.
  EXPECT_TRUE(line.Has(line.Say("ATGM\r"), "Corrupt"));
  EXPECT_TRUE(line.Has(line.Say("ATI0\r"), "M2"));
  line.Say("AT{A}\r");
  line.Say(HexFile(64));
  EXPECT_TRUE(line.Has(line.Say("ATGM\r"), "Starting Modem Code"));
  EXPECT_EQ(line.Modem.State(), ModemState::CommandMode);
  EXPECT_EQ(line.Modem.Code(), ModemCode::Intact);
}

TEST(VirtualModemTest, FailedMainUploadLeavesTheCodeCorrupt) {
  VirtualModemOptions o;
  // With no boot upload expected, the first upload counts as the main code.
  o.BootUploads = 0;
  ModemLine line(o);
  // The text still has its end record, so the loader has judged it by the time ATGM is sent, and
  // the command lands at the prompt instead of inside the upload.
  Upload(line, WithByteChanged(HexFile(64), 12, 'F'));
  EXPECT_TRUE(line.Has(line.Say("ATGM\r"), "Corrupt"));
}

// Arrange is a plain function pointer, so the lambdas in the table cannot capture anything. Reply
// is all that arrives within WaitMs, the echo included.
struct FaultCase {
  const char* Name;
  void (*Arrange)(ModemFaults&);
  std::string Sent;
  int WaitMs;
  std::string Reply;
};

class ModemFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(ModemFault, ShowsTheFault) {
  const FaultCase& c = GetParam();
  VirtualModemOptions o;
  // The faults go into the options before the line is built, because the modem is given its
  // options on construction.
  c.Arrange(o.Faults);
  ModemLine line(o);
  EXPECT_EQ(line.Say(c.Sent, c.WaitMs), c.Reply);
}

// A silent modem still echoes, and garbage comes between the echo and the answer. The late pair
// brackets a delay of 3000 ms: at 2900 there is just the echo, at 3100 the full answer.
INSTANTIATE_TEST_SUITE_P(
    Faults, ModemFault,
    ::testing::Values(
        FaultCase{"Silent", [](ModemFaults& f) { f.SilentOn.insert("AT"); }, "AT\r", 3000, "AT\r"},
        FaultCase{"Error", [](ModemFaults& f) { f.ErrorOn.insert("ATGBOOT5"); }, "ATGBOOT5\r", 100,
                  "ATGBOOT5\r\r\nERROR\r\n"},
        FaultCase{"Garbage", [](ModemFaults& f) { f.Garbage = "\x01~#"; }, "AT\r", 100, "AT\r\x01~#\r\nOK\r\n"},
        FaultCase{"LateNotYet", [](ModemFaults& f) { f.LateOn["ATI3"] = 3000; }, "ATI3\r", 2900, "ATI3\r"},
        FaultCase{"LateArrives", [](ModemFaults& f) { f.LateOn["ATI3"] = 3000; }, "ATI3\r", 3100,
                  "ATI3\r\r\nPelmora 56K Strata\r\n\r\nOK\r\n"}),
    [](const auto& info) { return info.param.Name; });

TEST(VirtualModemTest, LateCommandKeepsLaterInputWaiting) {
  VirtualModemOptions o;
  o.Faults.LateOn["ATGBOOT5"] = 1000;
  ModemLine line(o);
  // Sent without reading the echo, so the comparison below covers the whole dialogue. The command
  // goes out at 0 ms and the return at 100; the command is carried out at 1000, and the wait ends
  // at 1100.
  line.Port.PutString("ATGBOOT5\r");
  line.Loop.RunFor(100);
  // The lone CR reaches the loader only once the late command is done.
  EXPECT_EQ(line.Say("\r", 1000), "ATGBOOT5\r" + loaderPrompt + "\r" + loaderPrompt);
}

TEST(VirtualModemTest, DroppedLineFailsTheHostsPort) {
  VirtualModemOptions o;
  // "AT\rAT\r" is exactly 6 bytes, so the line drops with the second command's return.
  o.Faults.DropAfterBytes = 6;
  ModemLine line(o);
  std::string failure;
  line.Port.OnLineError = [&](const std::string& why) { failure = why; };
  line.Say("AT\rAT\r");
  EXPECT_EQ(failure, "COM1 (/dev/ttyS0): the device closed the line (hang-up)");
  EXPECT_THROW(line.Port.PutString("AT\r"), Exception);
  EXPECT_EQ(line.Modem.BytesReceived(), 6);
  // A new open gets a live modem again; the fault fires once.
  line.Port.SetOpen(false);
  // The port was closed and is not opened by hand here, so an answer depends on the write opening
  // it again.
  EXPECT_TRUE(line.Has(line.Say("AT\r"), "OK"));
}

TEST(VirtualModemTest, PacedAnswersTakeTheLineTime) {
  VirtualModemOptions o;
  o.Pace = true;
  // Long enough that its line time can be measured: after 60 ms part of it is there, and after 160
  // ms the OK behind it as well. Unpaced, the whole answer would be waiting at the first look and
  // exceed the upper bound.
  o.ProductName = std::string(1152, 'x');
  ModemLine line(o);
  line.Port.PutString("ATI3\r");
  line.Loop.RunFor(60);
  const std::size_t early = line.Port.InBuffUsed();
  line.Loop.RunFor(100);
  const std::string all = line.Drain();
  EXPECT_GT(early, 200u);
  EXPECT_LT(early, 1000u);
  EXPECT_TRUE(line.Has(all, "OK"));
}

// A whole upload through the file transfer, with the loader holding CTS low while it programs.
TEST(VirtualModemTest, FlowControlledUploadThroughTheFileTransfer) {
  VirtualModemOptions o;
  o.CtsHoldEvery = 4000;
  o.CtsHoldMs = 300;
  ModemLine line(o, true);
  AsciiProtocol protocol(line.Loop, line.Port);
  const std::string hex = HexFile(12000);
  TempFile file(hex);
  bool finished = false;
  // Starts at a value that is not success, so a finish that is never reported cannot pass as 0.
  int error = -1;
  bool sawHold = false;
  protocol.OnProtocolFinish = [&](int code) {
    finished = true;
    error = code;
  };
  // A hold is over again by the end of the transfer, so CTS is sampled at each status report and
  // one sighting is remembered.
  protocol.OnProtocolStatus = [&](std::size_t) { sawHold = sawHold || !line.Devices.ClearToSend(1); };
  line.Say("ATGBOOT5\r");
  line.Say("AT{A}\r");
  protocol.FileMask = file.Path;
  protocol.StartTransmit();
  const std::int64_t start = line.Loop.NowMs();
  ASSERT_TRUE(line.Loop.RunUntil([&] { return finished; }));
  EXPECT_EQ(error, 0);
  // The finish concerns the host's side; the loader's verdict needs a little more time to come
  // back.
  line.Loop.RunFor(100);
  EXPECT_TRUE(line.Has(line.Drain(), "Program was successful"));
  ASSERT_EQ(line.Modem.Uploads().size(), 1u);
  // Compared inside EXPECT_TRUE, so a mismatch does not print two complete HEX files.
  EXPECT_TRUE(line.Modem.Uploads()[0].Text == hex);
  EXPECT_TRUE(sawHold);
  // The line time plus the holds.
  const double lineMs = hex.size() * 1000.0 / VirtualModem::BytesPerSecond;
  // A lower bound with one hold fewer than there are full 4000-byte stretches, so a hold starting
  // right at the end of the file is not demanded. A text of 28000 characters, for example, would
  // need its line time plus 300 * (7 - 1) = 1800 ms.
  EXPECT_GT(static_cast<double>(line.Loop.NowMs() - start), lineMs + 300.0 * (hex.size() / 4000 - 1));
}

// What the modem holds after a dialogue, whatever it said meanwhile: a fault that makes it lie
// about an upload leaves the account as the records made it.
struct AccountCase {
  const char* Name;
  void (*Arrange)(VirtualModemOptions&);
  void (*Play)(ModemLine&);
  // The cases name just the fields that differ from an untouched modem; the rest keep their
  // defaults.
  ModemAccount Expected;
  // Follows from the two stages: any partial stage makes it Incomplete, otherwise a whole main
  // code makes it New, a whole boot code alone BootOnly, and neither Old. New therefore does not
  // need a boot upload.
  HeldCode Held;
  std::string Said;  // part of what came back in the end; empty for no check
};

// gtest finds this by its name when it describes a parameter; without it, a failing case would be
// shown as raw bytes.
void PrintTo(const AccountCase& c, std::ostream* os) { *os << c.Name; }

class ModemAccountTest : public ::testing::TestWithParam<AccountCase> {};

TEST_P(ModemAccountTest, HoldsWhatTheRecordsMade) {
  const AccountCase& c = GetParam();
  VirtualModemOptions o;
  c.Arrange(o);
  ModemLine line(o);
  c.Play(line);
  line.Loop.RunFor(100);
  line.Drain();
  const ModemAccount a = line.Modem.Account();
  // Compared by name, so a failure prints words; making one side a std::string ensures that the
  // texts are compared.
  EXPECT_EQ(StageName(a.Boot), std::string(StageName(c.Expected.Boot)));
  EXPECT_EQ(StageName(a.Main), std::string(StageName(c.Expected.Main)));
  EXPECT_EQ(a.ResetWhole, c.Expected.ResetWhole);
  EXPECT_EQ(a.InBootLoader, c.Expected.InBootLoader);
  EXPECT_EQ(a.RecordsAtPrompt, c.Expected.RecordsAtPrompt);
  EXPECT_EQ(HeldName(a.Held()), std::string(HeldName(c.Held)));
  if (!c.Said.empty()) {
    // Play has already read most of the replies, so the search goes through all that was heard and
    // not through the last drain.
    EXPECT_TRUE(line.Has(line.Heard, c.Said)) << line.Heard;
  }
}

void NoFaults(VirtualModemOptions&) {}
// The modem is then in the loader from the beginning, which is why these cases can send AT{A}
// first and expect InBootLoader.
void StartCorrupt(VirtualModemOptions& o) { o.Start = ModemStart::CodeCorrupt; }
void MainOnly(VirtualModemOptions& o) { o.BootUploads = 0; }
// Into the loader, a good upload of n data bytes, and its verdict.
void GoodUpload(ModemLine& line) {
  // The modem must already be at the loader's prompt: in command mode AT{A} is answered with ERROR
  // and no upload begins.
  line.Say("AT{A}\r");
  line.Say(HexFile(64));
}
const std::string resetLine = std::string(VirtualModem::ResetCommand) + "\r";

using S = StageCode;

INSTANTIATE_TEST_SUITE_P(
    Truth, ModemAccountTest,
    ::testing::Values(
        AccountCase{"Untouched", NoFaults, [](ModemLine& l) { l.Say("AT\r"); }, {}, HeldCode::Old, "OK"},
        AccountCase{"StartedInTheLoader", StartCorrupt, [](ModemLine&) {}, {.InBootLoader = true}, HeldCode::Old, ""},
        AccountCase{"BootWhole", StartCorrupt, GoodUpload, {.Boot = S::Whole, .InBootLoader = true}, HeldCode::BootOnly,
                    "Program was successful"},
        AccountCase{"BootAndMainWholeAndStarted", StartCorrupt,
                    [](ModemLine& l) {
                      GoodUpload(l);
                      GoodUpload(l);
                      // The first upload filled the boot code and the second the main code.
                      // Starting the code leaves the loader, so InBootLoader is false again.
                      l.Say("ATGM\r");
                    },
                    {.Boot = S::Whole, .Main = S::Whole}, HeldCode::New, "Starting Modem Code"},
        AccountCase{"ErasedAsTheUploadStarts", StartCorrupt,
                    [](ModemLine& l) {
                      l.Say("AT{A}\r");
                      // There is no end record and the time-out is still far off, so the stage is
                      // seen as partial while the upload is open.
                      l.Say(HexRecord(0, 0, "0123") + "\r\n");
                    },
                    {.Boot = S::Partial, .InBootLoader = true}, HeldCode::Incomplete, ""},
        AccountCase{"GaveUpHalfWay", StartCorrupt,
                    [](ModemLine& l) {
                      l.Say("AT{A}\r");
                      // Waits past the two-second limit: giving up does not bring the old code
                      // back.
                      l.Say(HexRecord(0, 0, "0123") + "\r\n", 2500);
                    },
                    {.Boot = S::Partial, .InBootLoader = true}, HeldCode::Incomplete, ""},
        AccountCase{"BadRecordInTheMainCode", MainOnly,
                    [](ModemLine& l) { Upload(l, WithByteChanged(HexFile(64), 12, 'F')); },
                    {.Main = S::Partial, .InBootLoader = true}, HeldCode::Incomplete, "No RX data timeout"},
        AccountCase{"WholeMainErasedByTheNextUpload", MainOnly,
                    [](ModemLine& l) {
                      l.Say("ATGBOOT5\r");
                      GoodUpload(l);
                      // No record follows: asking for HEX is enough to turn a whole main code into
                      // a partial one.
                      l.Say("AT{A}\r");
                    },
                    {.Main = S::Partial, .InBootLoader = true}, HeldCode::Incomplete, "Prog HEX"},
        AccountCase{"VerdictLiesAboutAGoodUpload", [](VirtualModemOptions& o) { o.BootUploads = 0; o.Faults.FailVerdict = true; },
                    [](ModemLine& l) { Upload(l, HexFile(64)); },
                    {.Main = S::Whole, .InBootLoader = true}, HeldCode::New, "No RX data timeout"},
        AccountCase{"CodeSaidMissingAfterAGoodUpload",
                    [](VirtualModemOptions& o) { o.BootUploads = 0; o.Faults.CodeAfterUpload = ModemCode::Missing; },
                    [](ModemLine& l) {
                      Upload(l, HexFile(64));
                      // The modem refuses to start and claims the code is missing, so it stays in
                      // the loader, yet the account still counts the main code as whole.
                      l.Say("ATGM\r");
                    },
                    {.Main = S::Whole, .InBootLoader = true}, HeldCode::New, "Missing"},
        AccountCase{"BackInCommandModeAfterTheBootUpload",
                    [](VirtualModemOptions& o) { o.Faults.CommandModeAfterUpload = true; },
                    [](ModemLine& l) {
                      Upload(l, HexFile(64));
                      // Already out of the loader, so ATGM gets the plain OK of a modem whose code
                      // is running.
                      l.Say("ATGM\r");
                    },
                    {.Boot = S::Whole}, HeldCode::BootOnly, "OK"},
        AccountCase{"SilentAfterAGoodUpload", [](VirtualModemOptions& o) { o.Faults.SilentAfterUpload = true; },
                    [](ModemLine& l) {
                      Upload(l, HexFile(64));
                      // No answer is expected and the modem stays in the loader, while the boot
                      // code still counts as whole.
                      l.Say("ATGM\r");
                    },
                    {.Boot = S::Whole, .InBootLoader = true}, HeldCode::BootOnly, ""},
        AccountCase{"Reset", NoFaults, [](ModemLine& l) { l.Say(resetLine); }, {.ResetWhole = true}, HeldCode::Old, "OK"},
        AccountCase{"ResetRefused", [](VirtualModemOptions& o) { o.Faults.ErrorOn.insert(VirtualModem::ResetCommand); },
                    [](ModemLine& l) { l.Say(resetLine); }, {}, HeldCode::Old, "ERROR"},
        AccountCase{"ResetCutByAHangUp",
                    [](VirtualModemOptions& o) { o.Faults.DropAfterBytes = static_cast<long long>(resetLine.size()) - 3; },
                    [](ModemLine& l) { l.Say(resetLine); }, {}, HeldCode::Old, ""},
        AccountCase{"ResetInTheLoaderIsNotCarriedOut", StartCorrupt, [](ModemLine& l) { l.Say(resetLine); },
                    {.InBootLoader = true}, HeldCode::Old, "ERROR"},
        AccountCase{"RestartedMidUploadKeepsTheCodeItHad",
                    [](VirtualModemOptions& o) { o.BootUploads = 0; o.Faults.RestartAfterBytes = 30; },
                    [](ModemLine& l) {
                      // Byte 30 falls inside the first record. The last case shows that this file
                      // counts 5 records when all of it reaches the prompt, so the 4 after the
                      // restart are counted here. The old code is still there and ATGM starts it.
                      Upload(l, HexFile(64));
                      l.Say("ATGM\r");
                    },
                    {.RecordsAtPrompt = 4}, HeldCode::Old, "Starting Modem Code"},
        AccountCase{"HexAtThePrompt", StartCorrupt, [](ModemLine& l) { l.Say(HexFile(64)); },
                    {.InBootLoader = true, .RecordsAtPrompt = 5}, HeldCode::Old, "ERROR"}),
    [](const auto& info) { return info.param.Name; });

TEST(VirtualModemTest, ALateReportLeavesAtItsDelayAndTheNextAnswerWaitsBehindIt) {
  VirtualModemOptions options;
  options.BootUploads = 0;
  options.Faults.ReportDelayMs = 3000;
  ModemLine line(options);
  // 2500 ms is short of the 3000 ms delay, so the verdict is still due when ATGM is sent; the next
  // wait runs to about 3500 ms and takes in both answers.
  EXPECT_FALSE(line.Has(Upload(line, HexFile(64), 2500), "Program was successful"));
  const std::string later = line.Say("ATGM\r", 1000);
  EXPECT_TRUE(line.Has(later, "Program was successful"));
  // Comparing positions shows the order: the answer to ATGM must not overtake the delayed verdict.
  EXPECT_LT(later.find("Program was successful"), later.find("Starting Modem Code"));
}

TEST(VirtualModemTest, ARestartedLoaderAnswersEachLineOfTheRestWithItsPrompt) {
  VirtualModemOptions options;
  options.BootUploads = 0;
  options.Faults.RestartAfterBytes = 30;
  ModemLine line(options);
  const std::string said = Upload(line, HexFile(64));
  // HEX lines sent to a prompt that was not restarted bring ERROR, as the account case for HEX at
  // the prompt shows; after a restart the rest of the file gets bare prompts, so the host hears
  // neither an error nor a verdict.
  EXPECT_FALSE(line.Has(said, "ERROR"));
  EXPECT_FALSE(line.Has(said, "Program was successful"));
  EXPECT_FALSE(line.Has(said, "No RX data timeout"));
  ASSERT_EQ(line.Modem.Uploads().size(), 1u);
  EXPECT_FALSE(line.Modem.Uploads()[0].Succeeded);
  EXPECT_EQ(line.Modem.State(), ModemState::BootLoader);
}

TEST(VirtualModemTest, TellsEveryChangeOfItsAccountOnce) {
  ModemLine line;
  std::vector<ModemAccount> told;
  line.Modem.OnAccountChanged = [&](const ModemAccount& a) {
    // The account must already be updated when the callback runs, so a listener may read either
    // the argument or the modem.
    EXPECT_TRUE(a == line.Modem.Account());
    told.push_back(a);
  };
  line.Say("AT\r");
  line.Say("ATI3\r");
  EXPECT_TRUE(told.empty());
  line.Say("ATGBOOT5\r");
  GoodUpload(line);
  // A line that is no more than a colon already counts as a record at the prompt.
  line.Say(":\r");
  // One notice each for entering the loader, for the boot code becoming partial, for it becoming
  // whole and for the stray record. AT and ATI3 change nothing and tell nothing, and the records
  // within an upload add no notices of their own.
  ASSERT_EQ(told.size(), 4u);
  EXPECT_TRUE(told[0].InBootLoader);
  EXPECT_EQ(told[1].Boot, StageCode::Partial);
  EXPECT_EQ(told[2].Boot, StageCode::Whole);
  EXPECT_EQ(told[3].RecordsAtPrompt, 1u);
}

TEST(ModemAccountText, OneJsonObjectWithoutALineEnd) {
  // The whole text is compared, so a renamed or moved key, or a line end added to it, fails.
  EXPECT_EQ(ModemAccountJson({}),
            R"({"boot":"none","main":"none","held":"old","reset_whole":false,"in_boot_loader":false,"records_at_prompt":0})");
  // A whole boot code beside a partial main code is still reported as incomplete.
  EXPECT_EQ(ModemAccountJson({.Boot = StageCode::Whole, .Main = StageCode::Partial, .ResetWhole = true, .InBootLoader = true,
                              .RecordsAtPrompt = 12}),
            R"({"boot":"whole","main":"partial","held":"incomplete","reset_whole":true,"in_boot_loader":true,"records_at_prompt":12})");
  EXPECT_EQ(ModemAccountJson({.Boot = StageCode::Whole}).find(R"("held":"boot only")") != std::string::npos, true);
}

// An upload the loader gives up on while the file transfer still has most of the file to send
// (it held CTS low for longer than it waits itself); the host cancels the transfer when it hears
// so, as the sequencer does, and then starts the code.
class CancelledUpload {
 public:
  // The whole scenario runs in this constructor, and the tests just read what it left in the
  // members.
  explicit CancelledUpload(int replyLatencyMs) : Line(Options(replyLatencyMs), true), Protocol(Line.Loop, Line.Port) {
    Protocol.OnProtocolError = [this](int code) { Events.push_back("error " + std::to_string(code)); };
    Protocol.OnProtocolFinish = [this](int code) { Events.push_back("finish " + std::to_string(code)); };
    const std::uint16_t gaveUp = Line.Port.AddDataTrigger("No RX data timeout", true);
    Line.Port.OnTriggerData = [this, gaveUp](std::uint16_t handle) {
      // Cancelled from inside the trigger, as soon as the port sees the words, so how much of the
      // file still goes out depends on the modem's reply latency.
      if (handle == gaveUp) Protocol.CancelTransmit();
    };
    Line.Say("AT{A}\r");
    // Taken after AT{A} and before the file, so a test can tell the file's bytes from what went
    // ahead of them.
    Before = Line.Devices.Written(1);
    Protocol.FileMask = File.Path;
    Protocol.StartTransmit();
    // A cancelled transfer reports an error and then a finish, so two events mark its end.
    Line.Loop.RunUntil([this] { return Events.size() == 2; });
    // Only the command and its return are sent here; the lone return that stands ahead of it on
    // the line comes from the cancelled transfer.
    Reply = Line.Say("ATGM\r", 200);
  }

  static VirtualModemOptions Options(int replyLatencyMs) {
    VirtualModemOptions o;
    o.Start = ModemStart::CodeCorrupt;
    o.ReplyLatencyMs = replyLatencyMs;
    // After 3000 bytes the loader holds CTS low for 5000 ms but waits just 500 ms for data, so it
    // gives up on its own hold with most of the file unsent.
    o.RxTimeoutMs = 500;
    o.CtsHoldEvery = 3000;
    o.CtsHoldMs = 5000;
    return o;
  }

  // The order matters: the file is written from Hex, and the protocol is built on Line's loop and
  // port and is destroyed before them.
  const std::string Hex = HexFile(20000);
  TempFile File{Hex};
  ModemLine Line;
  AsciiProtocol Protocol;
  std::vector<std::string> Events;
  std::string Before;  // what the line got before the file
  std::string Reply;   // to ATGM
};

// Heard at once, the give-up stops everything the port held: no record of the file lands at the
// loader's prompt, and the next command reaches it as a command.
TEST(VirtualModemTest, ACancelledUploadLeavesTheLoaderAClearLine) {
  CancelledUpload run(3);
  EXPECT_EQ(run.Events, (std::vector<std::string>{"error 5", "finish 5"}));
  EXPECT_TRUE(run.Line.Has(run.Reply, "Corrupt")) << run.Reply;
  // The command stands alone as the last entry; had a piece of a record been left on the line, the
  // two would have run together.
  EXPECT_EQ(run.Line.Modem.Commands().back(), "ATGM");
  const ModemAccount a = run.Line.Modem.Account();
  EXPECT_EQ(a.RecordsAtPrompt, 0u);
  EXPECT_EQ(a.Boot, StageCode::Partial);
  ASSERT_EQ(run.Line.Modem.Uploads().size(), 1u);
  const ModemUpload& upload = run.Line.Modem.Uploads()[0];
  EXPECT_FALSE(upload.Succeeded);
  // The drained count is what the modem got; the handed one what the port was given.
  EXPECT_EQ(upload.Text.size(), run.Protocol.BytesDrained());
  // The difference is what the port still held at the cancel and did not send.
  EXPECT_LT(run.Protocol.BytesDrained(), run.Protocol.BytesHanded());
  // The transfer hands the file over in blocks, and it was stopped before the last, shorter one.
  EXPECT_EQ(run.Protocol.BytesHanded() % AsciiProtocol::BlockSize, 0u);
  // After the file's handed bytes, the line got only the lone return and the command.
  EXPECT_TRUE(run.Line.Devices.Written(1) == run.Before + run.Hex.substr(0, run.Protocol.BytesHanded()) + "\rATGM\r");
}

// A loader slow to say it gave up takes a record or two at its prompt before the host hears it;
// the last one is cut in the middle, and the lone return keeps the command off that line.
TEST(VirtualModemTest, TheLoneReturnKeepsTheCommandOffACutRecord) {
  // The reply latency is the one change from the test above: 12 ms instead of 3, time in which
  // more of the file gets out.
  CancelledUpload run(12);
  const ModemAccount a = run.Line.Modem.Account();
  EXPECT_GT(a.RecordsAtPrompt, 0u);
  EXPECT_EQ(run.Line.Modem.Commands().back(), "ATGM");
  EXPECT_TRUE(run.Line.Has(run.Reply, "Corrupt")) << run.Reply;
  // What reached the modem, the upload and the prompt together, is what had left the port.
  EXPECT_EQ(static_cast<std::uint64_t>(run.Line.Modem.BytesReceived()),
            run.Before.size() + run.Protocol.BytesDrained() + std::string("\rATGM\r").size());
}

// A transfer that runs to its end has handed and drained the whole file.
TEST(VirtualModemTest, AWholeTransferDrainsWhatItHanded) {
  ModemLine line({}, true);
  AsciiProtocol protocol(line.Loop, line.Port);
  bool finished = false;
  protocol.OnProtocolFinish = [&](int) { finished = true; };
  line.Say("ATGBOOT5\r");
  line.Say("AT{A}\r");
  const std::string hex = HexFile(5000);
  TempFile file(hex);
  protocol.FileMask = file.Path;
  protocol.StartTransmit();
  ASSERT_TRUE(line.Loop.RunUntil([&] { return finished; }));
  EXPECT_EQ(protocol.BytesHanded(), hex.size());
  // Equal at the moment of the finish, so a transfer is not called finished while bytes still wait
  // in the port.
  EXPECT_EQ(protocol.BytesDrained(), hex.size());
}

// Nothing of an earlier session reaches a port opened anew: neither the rest of an answer that
// was on its way when the port closed nor an answer made while it was closed.
TEST(VirtualModemTest, APortOpenedAnewHearsNothingOfTheLastSession) {
  VirtualModemOptions o;
  o.Pace = true;
  // Paced and long, so the answer is still arriving when the port closes after 60 ms.
  o.ProductName = std::string(2000, 'p');
  o.Faults.LateOn["ATY14"] = 300;
  ModemLine line(o);
  line.Port.PutString("ATI3\r");
  line.Loop.RunFor(60);
  // Makes sure the answer had begun; otherwise the empty read below would prove nothing.
  ASSERT_GT(line.Port.InBuffUsed(), 0u);
  line.Port.SetOpen(false);
  line.Port.SetOpen(true);
  line.Loop.RunFor(500);
  EXPECT_EQ(line.Drain(), "");

  // 50 ms is well short of the 300 ms delay, so the answer falls due while the port is closed.
  line.Say("ATY14\r", 50);
  line.Port.SetOpen(false);
  line.Loop.RunFor(500);
  line.Port.SetOpen(true);
  line.Loop.RunFor(100);
  EXPECT_EQ(line.Drain(), "");
  // The modem itself is unharmed: the new session gets a normal answer with nothing old in front
  // of it.
  EXPECT_EQ(line.Say("AT\r"), "AT\r\r\nOK\r\n");
}

}  // namespace
