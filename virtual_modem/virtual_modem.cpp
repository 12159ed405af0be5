/*
 * Plays a modem on the far end of a serial line: it takes the host's bytes, acts as command mode,
 * boot loader or HEX receiver, and schedules its answers on the event loop. Bytes go one at a time
 * through Feed, which gathers a command line for CommandLine and Execute, or hands them to FeedHex
 * during an upload. Answers pass through Emit, which keeps them in order, into Outbox and on to
 * the host. The configured faults branch off at fixed points along this path. Timer callbacks hold
 * a weak reference to Alive, so one that outlives the modem does nothing.
 */
#include "virtual_modem/virtual_modem.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr char Backspace = 8;
constexpr char Delete = 127;
constexpr std::size_t MaxCommandLength = 255;
// Two digits each for the count, two address bytes, type, up to 255 data bytes and checksum: 520.
// The longest legal record also completes at 10 + 2 * 255 = 520, so it reaches this limit without
// passing it.
constexpr std::size_t MaxRecordChars = 2 * (1 + 2 + 1 + 255 + 1);
constexpr int PaceStepMs = 2;
constexpr int AtOnce = -1;  // an unpaced answer leaves as soon as its time has come
// How long the loader waits for the line end behind the end-of-file record.
constexpr int EofLineEndWaitMs = 50;


int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Why an Intel HEX record (the characters after its colon) is bad; empty when it is sound.
std::string RecordFault(const std::string& r, bool& isEof) {
  isEof = false;
  if (r.size() % 2 != 0) return "odd number of hex digits";
  // Ten digits are the five bytes of a record without data; from here on bytes[0] and bytes[3]
  // exist.
  if (r.size() < 10) return "record too short";
  std::vector<int> bytes;
  for (std::size_t i = 0; i < r.size(); i += 2) {
    const int hi = HexValue(r[i]);
    const int lo = HexValue(r[i + 1]);
    if (hi < 0 || lo < 0) return "not a hex digit";
    bytes.push_back(hi * 16 + lo);
  }
  const std::size_t count = static_cast<std::size_t>(bytes[0]);
  // The five are count, two address bytes, type and checksum. "00000001FF" has count 0 and five
  // bytes; they add up to 0x100, whose low byte is 0, and type 1 makes it the end-of-file record.
  if (bytes.size() != count + 5) return "length does not match its byte count";
  int sum = 0;
  for (int b : bytes) sum += b;
  if ((sum & 0xFF) != 0) return "checksum mismatch";
  const int type = bytes[3];
  if (type > 5) return "unknown record type";
  if (type == 1) {
    if (count != 0) return "end-of-file record with data";
    isEof = true;
  }
  return {};
}

}  // namespace

// The form in which commands are compared: "at i3" becomes "ATI3". Only ASCII letters change case.
std::string CommandKey(const std::string& command) {
  std::string out;
  for (char c : command) {
    if (c == ' ') continue;  // modems ignore blanks inside a command
    out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return out;
}

const std::vector<std::string>& KnownCommands() {
  static const std::vector<std::string> commands = {"AT",      "ATI3", "ATI0", "ATY14",
                                                    "ATGBOOT5", "AT{A}", "ATGM", VirtualModem::ResetCommand};
  return commands;
}

// An exact match wins; otherwise the written command may lack trailing digits, as long as one
// known command fits. "ATI" fits both ATI3 and ATI0, so it names none. Keys of two characters or
// fewer are not completed, or "AT" could stand for a longer command.
std::optional<std::string> KnownCommandNamed(const std::string& written) {
  const std::string key = CommandKey(written);
  std::optional<std::string> found;
  for (const std::string& known : KnownCommands()) {
    if (known == key) return known;
    const bool numberLeft = known.size() > key.size() && key.size() > 2 && known.compare(0, key.size(), key) == 0 &&
                            known.find_first_not_of("0123456789", key.size()) == std::string::npos;
    if (!numberLeft) continue;
    if (found) return std::nullopt;
    found = known;
  }
  return found;
}

VirtualModem::VirtualModem(EventLoop& loop, VirtualModemOptions options)
    : Loop(loop), Opts(std::move(options)), Outbox(loop, PaceStepMs, AtOnce), Alive(std::make_shared<bool>(true)) {
  Outbox.Sink = [this](std::string_view part) {
    if (!IsLineOpen) {
      if (OnLostOutput) OnLostOutput(part);
    } else if (ToHost) {
      ToHost(part);
    }
    return true;
  };
  switch (Opts.Start) {
    case ModemStart::CommandMode:
      break;
    case ModemStart::CodeCorrupt:
      Mode = ModemState::BootLoader;
      CodeNow = ModemCode::Corrupt;
      break;
    case ModemStart::CodeMissing:
      Mode = ModemState::BootLoader;
      CodeNow = ModemCode::Missing;
      break;
  }
  // The starting account is the baseline, so NoteAccount reports only what changes from here on.
  LastAccount = Account();
}

VirtualModem::~VirtualModem() {
  // The timers set in Emit are not kept by id and cannot be cancelled here; expiring Alive is what
  // stops them from touching a destroyed modem.
  Alive.reset();
  for (EventLoop::TimerId id : {BusyTimer, RxTimer, CtsTimer}) {
    if (id != 0) Loop.Cancel(id);
  }
}

void VirtualModem::LineOpened() {
  IsLineOpen = true;
  // Lets the modem listen again after a drop. DropDone stays set, so the drop fault does not
  // strike a second time.
  Dropped = false;
  // A fresh line starts with CTS raised; say so when programming holds it low.
  if (!Cts && SetClearToSend) SetClearToSend(false);
}

void VirtualModem::LineClosed() {
  IsLineOpen = false;
  LoseOutput();
}

void VirtualModem::LoseOutput() {
  // What was on its way down the line when it closed is gone; it must not greet the next open.
  Outbox.Drop();
}

void VirtualModem::FromHost(std::string_view bytes) {
  for (char c : bytes) {
    if (Dropped) return;
    ++Received;
    // Tested for each byte, since a command earlier in the same chunk may have started the timer.
    if (BusyTimer != 0) {
      Backlog += c;
    } else {
      Feed(c);
    }
    // Checked after the byte is handled: with DropAfterBytes 5 the fifth byte is still taken, and
    // then the line goes. Bytes put in the backlog count as well.
    if (!DropDone && Opts.Faults.DropAfterBytes >= 0 && Received >= Opts.Faults.DropAfterBytes) DropNow();
  }
}

void VirtualModem::Feed(char c) {
  if (Mode == ModemState::ReceivingHex) {
    FeedHex(c);
    return;
  }
  if (c == ':') {
    // A record start at a prompt: the loader takes it for a command and the record is lost.
    ++PromptRecords;
    NoteAccount();
  }
  // Echoed before the line is acted on, so the echo of the carriage return is queued ahead of the
  // answer.
  if (Opts.Echo) Emit(std::string(1, c), 0);
  if (c == '\r') {
    const std::string line = std::move(Line);
    Line.clear();
    CommandLine(line);
  } else if (c == '\n') {
    // Line feeds end nothing; the carriage return does.
  } else if (c == Backspace || c == Delete) {
    if (!Line.empty()) Line.pop_back();
  } else if (Line.size() < MaxCommandLength) {
    Line += c;
  }
}

void VirtualModem::CommandLine(const std::string& line) {
  const std::string command = CommandKey(line);
  // The first line after a restart is usually the tail of a cut record and has no colon, so
  // RecordCutByRestart catches it once; later records are known by their colon. These lines get a
  // prompt and do not enter the command log.
  if (Mode == ModemState::BootLoader && RestartedUnderUpload && (line.starts_with(':') || RecordCutByRestart)) {
    // The restarted loader takes the rest of the file for lines it has no use for.
    RecordCutByRestart = false;
    Prompt();
    return;
  }
  if (command.empty()) {
    // A bare carriage return: the loader shows its prompt again, command mode says nothing.
    if (Mode == ModemState::BootLoader && !Opts.Faults.NoPromptOnLoneReturn) Prompt();
    return;
  }
  // The log keeps the line as typed, while the fault tables are looked up by its key, so their
  // entries must be in upper case without blanks. A command made silent or refused there is not
  // executed and changes no state.
  CommandLog.push_back(line);
  if (OnCommand) OnCommand(line);
  const ModemFaults& f = Opts.Faults;
  if (f.SilentOn.count(command) != 0) return;
  if (f.ErrorOn.count(command) != 0) {
    Reply({"ERROR"}, Mode == ModemState::BootLoader);
    return;
  }
  const auto late = f.LateOn.find(command);
  if (late != f.LateOn.end()) {
    // Busy with the command: later input waits until it is done, as on the real line.
    BusyTimer = Loop.ScheduleAt(Loop.NowMs() + late->second, [this, command, alive = std::weak_ptr<bool>(Alive)] {
      if (alive.expired()) return;
      BusyTimer = 0;
      Execute(command);
      RunBacklog();
    });
    return;
  }
  Execute(command);
}

void VirtualModem::RunBacklog() {
  // A command from the backlog may itself be late and set BusyTimer again; the rest then waits for
  // that one. Each byte is removed before it is fed, so it cannot be taken twice.
  while (!Backlog.empty() && BusyTimer == 0 && !Dropped) {
    const char c = Backlog.front();
    Backlog.erase(0, 1);
    Feed(c);
  }
}

void VirtualModem::Execute(const std::string& command) {
  if (Mode == ModemState::CommandMode) {
    ExecuteCommandMode(command);
  } else {
    ExecuteBootLoader(command);
  }
  NoteAccount();
}

void VirtualModem::ExecuteCommandMode(const std::string& command) {
  if (command == "AT" || command == "ATGM") {
    Reply({"OK"}, false);
  } else if (command == "ATI3") {
    Reply({Opts.ProductName, "OK"}, false);
  } else if (command == "ATI0") {
    Reply({ModelNow(), "OK"}, false);
  } else if (command == "ATY14") {
    char code[16];
    // Padded to three digits: 7 is reported as "Country code 007".
    std::snprintf(code, sizeof code, "%03d", Opts.CountryCode);
    Reply({std::string("Country code ") + code, "OK"}, false);
  } else if (command == "ATGBOOT5") {
    Mode = ModemState::BootLoader;
    Prompt();
  } else if (command == ResetCommand) {
    // The reset only counts and answers; the mode stays as it is. Account reads the count for
    // ResetWhole.
    ++ResetCount;
    Reply({"OK"}, false);
  } else {
    Reply({"ERROR"}, false);
  }
}

void VirtualModem::ExecuteBootLoader(const std::string& command) {
  if (command == "AT" || command == "ATGBOOT5") {
    Prompt();
  } else if (command == "ATI0") {
    Reply({ModelNow()}, true);
  } else if (command == "AT{A}") {
    RestartedUnderUpload = false;
    RecordCutByRestart = false;
    Reply({"Prog HEX"}, false);
    Mode = ModemState::ReceivingHex;
    Current = ModemUpload{};
    Record.clear();
    InRecord = false;
    UploadBad = false;
    SawEof = false;
    SinceHold = 0;
    StartCodeSilent = false;
    // Successes are counted, not attempts. With BootUploads 1, the first upload goes to the boot
    // stage, and so does a retry after a failure; after one success the next goes to the main
    // stage.
    MainUpload = SuccessfulUploads >= Opts.BootUploads;
    // Kept before the stage is marked Partial, because Restart puts both values back.
    StageBefore = MainUpload ? MainStage : BootStage;
    CodeBefore = CodeNow;
    // The loader erases the stage as it starts: from here on the old code is gone.
    (MainUpload ? MainStage : BootStage) = StageCode::Partial;
    LastRxMs = Loop.NowMs();
    // Timed from the command itself, so a host that sends no data at all also runs into the
    // timeout.
    ScheduleRxCheck(LastRxMs + Opts.RxTimeoutMs);
  } else if (command == "ATGM") {
    // Set by a fault at the end of an upload; the start command stays unanswered until the next
    // AT{A} clears it.
    if (StartCodeSilent) return;
    switch (CodeNow) {
      case ModemCode::Intact:
        Reply({"Starting Modem Code"}, false);
        Mode = ModemState::CommandMode;
        break;
      case ModemCode::Corrupt:
        Reply({"Corrupt"}, true);
        break;
      case ModemCode::Missing:
        Reply({"Missing"}, true);
        break;
    }
  } else {
    Reply({"ERROR"}, true);
  }
}

void VirtualModem::FeedHex(char c) {
  // Both faults are tested before the byte is stored. With a limit of 100, 100 bytes are kept and
  // the next one triggers: a drop loses it, a restart feeds it to the command line.
  if (!DropDone && Opts.Faults.DropInUploadAfterBytes >= 0 && FaultyUploadNow() &&
      static_cast<long long>(Current.Text.size()) >= Opts.Faults.DropInUploadAfterBytes) {
    DropNow();
    return;
  }
  if (!SawEof && Opts.Faults.RestartAfterBytes >= 0 && FaultyUploadNow() &&
      static_cast<long long>(Current.Text.size()) >= Opts.Faults.RestartAfterBytes) {
    Restart();
    Feed(c);
    return;
  }
  Current.Text += c;
  LastRxMs = Loop.NowMs();
  if (Current.FirstByteMs < 0) Current.FirstByteMs = LastRxMs;
  Current.LastByteMs = LastRxMs;
  // Past the end-of-file record nothing is checked any more; a line feed replaces the short wait
  // for the line end with the usual reply latency.
  if (SawEof) {
    // The line end after the last record belongs to the upload; the verdict follows it.
    if (c == '\n') ScheduleVerdict(Opts.ReplyLatencyMs);
    return;
  }
  // With CtsHoldEvery 256, every 256th byte lowers CTS for CtsHoldMs. A hold that begins during
  // another restarts the time. Bytes arriving meanwhile are still accepted.
  if (Opts.CtsHoldEvery > 0 && ++SinceHold >= Opts.CtsHoldEvery) {
    SinceHold = 0;
    SetCts(false);
    if (CtsTimer != 0) Loop.Cancel(CtsTimer);
    CtsTimer = Loop.ScheduleAt(Loop.NowMs() + Opts.CtsHoldMs, [this, alive = std::weak_ptr<bool>(Alive)] {
      if (alive.expired()) return;
      CtsTimer = 0;
      SetCts(true);
    });
  }
  // Keeps the first fault alone, numbered after the sound records so far: three sound ones make
  // the next "record 4". The upload is not cut off; the failure is told at the end-of-file record
  // or the timeout.
  auto bad = [this](const std::string& why) {
    if (!UploadBad) {
      UploadBad = true;
      Current.Failure = "record " + std::to_string(Current.Records + 1) + ": " + why;
    }
  };
  if (c == ':') {
    if (InRecord && !Record.empty()) bad("record cut short");
    InRecord = true;
    Record.clear();
  } else if (c == '\r' || c == '\n') {
    if (InRecord) CheckRecord();
  } else if (InRecord) {
    // The count digits tell where a record ends: "10" means 16 data bytes, so it is complete at 10
    // + 32 = 42 characters. The line end behind it then finds InRecord false and is ignored.
    Record += c;
    if (Record.size() > MaxRecordChars) {
      bad("record too long");
      InRecord = false;
      Record.clear();
    } else if (Record.size() >= 2 && HexValue(Record[0]) >= 0 && HexValue(Record[1]) >= 0 &&
               Record.size() == 10 + 2 * static_cast<std::size_t>(HexValue(Record[0]) * 16 + HexValue(Record[1]))) {
      // Complete by its byte count: a last record without a line end still counts.
      CheckRecord();
    }
  } else {
    bad("data outside a record");
  }
}

// A bad end-of-file record is a fault like any other: SawEof stays false and the upload ends by
// timeout. A sound one after earlier faults still leads to the verdict, which is then a failure.
void VirtualModem::CheckRecord() {
  bool isEof = false;
  const std::string fault = RecordFault(Record, isEof);
  InRecord = false;
  Record.clear();
  if (!fault.empty()) {
    if (!UploadBad) {
      UploadBad = true;
      Current.Failure = "record " + std::to_string(Current.Records + 1) + ": " + fault;
    }
    return;
  }
  ++Current.Records;
  if (!isEof) {
    if (Opts.ProgressEveryRecords > 0 && Current.Records % Opts.ProgressEveryRecords == 0) {
      Emit("Programmed " + std::to_string(Current.Records) + " records\r\n", Opts.ReplyLatencyMs);
    }
    return;
  }
  SawEof = true;
  // A file whose last record has no line feed after it gets its verdict all the same.
  ScheduleVerdict(EofLineEndWaitMs);
}

// Takes over RxTimer, which ends the silence check. Success and failure text are read when the
// timer fires, not now.
void VirtualModem::ScheduleVerdict(int delayMs) {
  if (RxTimer != 0) Loop.Cancel(RxTimer);
  RxTimer = Loop.ScheduleAt(Loop.NowMs() + delayMs, [this, alive = std::weak_ptr<bool>(Alive)] {
    if (alive.expired()) return;
    RxTimer = 0;
    EndUpload(!UploadBad, Current.Failure);
  });
}

// Bytes do not move the timer; it looks at LastRxMs when it fires. With a timeout of 5000 ms and
// the last byte at 3000, the check at 5000 finds 8000 due and waits again.
void VirtualModem::ScheduleRxCheck(std::int64_t dueMs) {
  if (RxTimer != 0) Loop.Cancel(RxTimer);
  RxTimer = Loop.ScheduleAt(dueMs, [this, alive = std::weak_ptr<bool>(Alive)] {
    if (alive.expired()) return;
    RxTimer = 0;
    if (Mode != ModemState::ReceivingHex || SawEof) return;
    const std::int64_t due = LastRxMs + Opts.RxTimeoutMs;
    if (Loop.NowMs() < due) {
      ScheduleRxCheck(due);
      return;
    }
    EndUpload(false, Current.Failure.empty() ? "no data for " + std::to_string(Opts.RxTimeoutMs) +
                                                   " ms before the end-of-file record"
                                             : Current.Failure);
  });
}

// Uploads count from 1 and the current one is not yet in UploadLog, so this must be asked before
// it is pushed there. FaultyUpload 0 applies the faults to every upload.
bool VirtualModem::FaultyUploadNow() const {
  const int upload = static_cast<int>(UploadLog.size()) + 1;
  return Opts.Faults.FaultyUpload == 0 || Opts.Faults.FaultyUpload == upload;
}

// Unlike EndUpload, this gives no verdict and restores the stage and code from before AT{A}. The
// upload is logged as failed, and the next one aims at the same stage.
void VirtualModem::Restart() {
  if (RxTimer != 0) Loop.Cancel(RxTimer);
  RxTimer = 0;
  if (CtsTimer != 0) Loop.Cancel(CtsTimer);
  CtsTimer = 0;
  SetCts(true);
  Current.Succeeded = false;
  Current.Failure = "the boot loader restarted after " + std::to_string(Current.Text.size()) + " bytes";
  UploadLog.push_back(Current);
  (MainUpload ? MainStage : BootStage) = StageBefore;
  CodeNow = CodeBefore;
  Mode = ModemState::BootLoader;
  Line.clear();
  RestartedUnderUpload = true;
  RecordCutByRestart = true;
  Prompt();
  if (OnUpload) OnUpload(UploadLog.size(), UploadLog.back());
  NoteAccount();
}

void VirtualModem::EndUpload(bool ok, const std::string& failure) {
  if (CtsTimer != 0) Loop.Cancel(CtsTimer);
  CtsTimer = 0;
  SetCts(true);
  Current.Succeeded = ok;
  Current.Failure = ok ? std::string() : failure;
  if (ok) {
    ++SuccessfulUploads;
    (MainUpload ? MainStage : BootStage) = StageCode::Whole;
    if (MainUpload) CodeNow = ModemCode::Intact;
  } else if (MainUpload) {
    // Half-written main code does not run.
    CodeNow = ModemCode::Corrupt;
  }
  const ModemFaults& f = Opts.Faults;
  const bool faulty = FaultyUploadNow();
  UploadLog.push_back(Current);
  Mode = ModemState::BootLoader;
  // Moving LastDueMs holds back the report and whatever follows it: at 1000 with a delay of 4000,
  // nothing new is due before 5000.
  if (faulty && f.ReportDelayMs > 0) LastDueMs = std::max(LastDueMs, Loop.NowMs() + f.ReportDelayMs);
  if (faulty && f.NoVerdict) {
    Prompt();
  } else {
    // FailVerdict changes the words alone; the log entry and the stage still record a success.
    Reply({ok && !(faulty && f.FailVerdict) ? "Program was successful" : "No RX data timeout"}, true);
  }
  // These overrides come after the outcome has been set, or it would overwrite them. The mode must
  // be settled before NoteAccount, which reports InBootLoader from it.
  if (faulty && f.CodeAfterUpload) CodeNow = *f.CodeAfterUpload;
  if (faulty && f.SilentAfterUpload) StartCodeSilent = true;
  if (faulty && f.CommandModeAfterUpload) Mode = ModemState::CommandMode;
  if (OnUpload) OnUpload(UploadLog.size(), UploadLog.back());
  NoteAccount();
}

ModemAccount VirtualModem::Account() const {
  ModemAccount a;
  a.Boot = BootStage;
  a.Main = MainStage;
  a.ResetWhole = ResetCount > 0;
  // Receiving an upload counts as being in the boot loader.
  a.InBootLoader = Mode != ModemState::CommandMode;
  a.RecordsAtPrompt = PromptRecords;
  return a;
}

void VirtualModem::NoteAccount() {
  const ModemAccount now = Account();
  if (now == LastAccount) return;
  // Stored before the callback runs, so a nested call does not report the same account again.
  LastAccount = now;
  if (OnAccountChanged) OnAccountChanged(now);
}

const std::string& VirtualModem::ModelNow() const {
  if (SuccessfulUploads >= Opts.BootUploads && !Opts.MainModel.empty()) return Opts.MainModel;
  return Opts.BootModel;
}

void VirtualModem::Reply(const std::vector<std::string>& lines, bool prompt) {
  // The garbage goes once in front of the whole answer, not before each line. Without it, "OK"
  // leaves as "\r\nOK\r\n".
  std::string text = Opts.Faults.Garbage;
  for (const std::string& line : lines) text += "\r\n" + line + "\r\n";
  if (prompt) text += "\r\nBoot>";
  Emit(text, Opts.ReplyLatencyMs);
}

void VirtualModem::Prompt() { Emit(Opts.Faults.Garbage + "\r\nBoot>", Opts.ReplyLatencyMs); }

void VirtualModem::Emit(const std::string& bytes, int delayMs) {
  // No answer is due before an earlier one: a reply made at 100 with 20 ms latency is due at 120,
  // and an echo at 110 is held to 120 as well.
  const std::int64_t due = std::max(Loop.NowMs() + std::max(0, delayMs), LastDueMs);
  LastDueMs = due;
  Loop.ScheduleAt(due, [this, bytes, alive = std::weak_ptr<bool>(Alive)] {
    if (alive.expired()) return;
    // Pace is read as the answer leaves, so a test may change it between answers.
    Outbox.SetPaced(Opts.Pace, BytesPerSecond);
    Outbox.Add(bytes);
  });
}

void VirtualModem::SetCts(bool clear) {
  if (Cts == clear) return;
  // Remembered even while the line is closed; LineOpened then passes a low CTS on.
  Cts = clear;
  if (IsLineOpen && SetClearToSend) SetClearToSend(clear);
}

void VirtualModem::DropNow() {
  DropDone = true;
  // Stops the loops in FromHost and RunBacklog, so the bytes left over are not handled after the
  // hang-up.
  Dropped = true;
  IsLineOpen = false;
  LoseOutput();
  if (DropLine) DropLine("the modem hung up after " + std::to_string(Received) + " bytes");
}
