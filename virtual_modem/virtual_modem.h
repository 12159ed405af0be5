#pragma once
// A model of the modem as the flasher sees it from the other end of the serial line: command mode
// with echo, the boot loader with its prompt, the Intel HEX upload it verifies record by record,
// and faults on demand (silence, ERROR, late answers, garbage, a dropped line). Runs on an
// EventLoop, behind a SimSerialDeviceFactory port in tests or a pseudo-terminal in the simulator.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/loop/event_loop.h"
#include "platform/serial/paced_pump.h"
#include "platform/serial/serial_peer.h"
#include "virtual_modem/modem_account.h"

enum class ModemStart { CommandMode, CodeCorrupt, CodeMissing };
enum class ModemState { CommandMode, BootLoader, ReceivingHex };
enum class ModemCode { Intact, Corrupt, Missing };

// A command as the modem reads it: upper case, blanks dropped. Faults are keyed by it.
std::string CommandKey(const std::string& command);

// The commands the modem knows, as CommandKey gives them.
const std::vector<std::string>& KnownCommands();
// The known command a user names: in any case, with blanks, or without the number a query
// carries ("ATY" for the country query ATY14). nullopt when it names none, or several ("ATI").
std::optional<std::string> KnownCommandNamed(const std::string& written);

struct ModemFaults {
  // Commands (as typed, upper-cased, e.g. "ATI3") the modem ignores: no answer, no effect.
  std::set<std::string> SilentOn;
  // Commands answered with "ERROR" and not carried out.
  std::set<std::string> ErrorOn;
  // Commands carried out and answered only after this many ms; input meanwhile waits its turn.
  std::map<std::string, int> LateOn;
  // Bytes sent ahead of every answer.
  std::string Garbage;
  // Hang up once this many bytes have come from the host (counted over the whole session); -1 never.
  long long DropAfterBytes = -1;
  // After an upload: say nothing at all instead of the verdict line.
  bool NoVerdict = false;
  // After an upload: report "No RX data timeout" even though every record was good.
  bool FailVerdict = false;
  // After an upload: fall back into command mode, so "ATGM" brings "OK" from the normal code.
  bool CommandModeAfterUpload = false;
  // After an upload: the loader reports its modem code as this to "ATGM", whatever the upload
  // did (Missing after the boot upload: a modem whose main code is absent).
  std::optional<ModemCode> CodeAfterUpload;
  // After an upload: "ATGM" gets no answer at all, until the next upload starts.
  bool SilentAfterUpload = false;
  // After an upload: its report (and the prompt behind it) leaves this many ms late; answers to
  // later commands wait behind it.
  int ReportDelayMs = 0;
  // During an upload: once this many of its bytes have arrived, the loader restarts. It is back
  // at its prompt with the code it held before "Prog HEX", and answers every later line of the
  // file with the prompt. -1 never.
  long long RestartAfterBytes = -1;
  // During an upload: hang up once this many of its bytes have arrived. -1 never.
  long long DropInUploadAfterBytes = -1;
  // The upload faults above apply to this upload of the session alone (1 is the first); 0 means
  // to every upload.
  int FaultyUpload = 0;
  // The boot loader shows its prompt once after "ATGBOOT5" and not again for the lone carriage
  // return behind it.
  bool NoPromptOnLoneReturn = false;
};

struct VirtualModemOptions {
  std::string ProductName = "Pelmora 56K Strata";
  // The loader's "ATI0" answer: the boot model until an upload has succeeded in this session,
  // the main model afterwards. An empty main model means the same text as the boot model.
  std::string BootModel = "PS56K";
  std::string MainModel;
  int CountryCode = 22;  // answered to the country query as three digits
  ModemStart Start = ModemStart::CommandMode;
  bool Echo = true;
  // Answers leave at 115200 baud 8N1 instead of all at once.
  bool Pace = false;
  int ReplyLatencyMs = 3;
  // The loader gives up on an upload after this long without data.
  int RxTimeoutMs = 2000;
  // While programming: after every CtsHoldEvery bytes of HEX, CTS is lowered for CtsHoldMs.
  std::size_t CtsHoldEvery = 0;
  int CtsHoldMs = 0;
  // How many successful uploads of a session carry boot code; the uploads after them carry the
  // main code, and a successful one of those makes the modem's code intact. 0 when the flasher
  // skips the boot stage.
  int BootUploads = 1;
  // While programming, a progress line after every this many records; 0 for none.
  std::size_t ProgressEveryRecords = 0;
  ModemFaults Faults;
};

struct ModemUpload {
  std::string Text;  // the bytes received while programming, exactly
  bool Succeeded = false;
  std::size_t Records = 0;
  std::string Failure;  // why it failed: the bad record or the time-out
  // Loop clock of the first and the last byte received (the line time the upload took).
  std::int64_t FirstByteMs = -1;
  std::int64_t LastByteMs = -1;
};

class VirtualModem : public SerialPeer {
 public:
  static constexpr int BytesPerSecond = 11520;  // 115200 baud, 10 bits a byte

  VirtualModem(EventLoop& loop, VirtualModemOptions options = {});
  ~VirtualModem() override;
  VirtualModem(const VirtualModem&) = delete;
  VirtualModem& operator=(const VirtualModem&) = delete;

  void FromHost(std::string_view bytes) override;
  void LineOpened() override;
  void LineClosed() override;

  VirtualModemOptions& Options() { return Opts; }
  ModemState State() const { return Mode; }
  ModemCode Code() const { return CodeNow; }
  bool LineOpen() const { return IsLineOpen; }
  // Command lines in the order received, after line editing, without their CR (e.g. "ATY14").
  const std::vector<std::string>& Commands() const { return CommandLog; }
  const std::vector<ModemUpload>& Uploads() const { return UploadLog; }
  bool ResetReceived() const { return ResetCount > 0; }
  long long BytesReceived() const { return Received; }
  // What it holds now, whatever it has said.
  ModemAccount Account() const;

  // Told about every command line and every finished upload (the simulator logs them).
  std::function<void(const std::string& command)> OnCommand;
  // Told about output that left while the line was closed: nobody will read it.
  std::function<void(std::string_view bytes)> OnLostOutput;
  std::function<void(std::size_t index, const ModemUpload& upload)> OnUpload;
  // Told whenever Account() has changed, with the new account.
  std::function<void(const ModemAccount& account)> OnAccountChanged;

  static constexpr const char* ResetCommand = "AT&F1S0=0&W&F2S0=0&W1YZ";

 private:
  void Feed(char c);
  void CommandLine(const std::string& line);
  void Execute(const std::string& command);
  void ExecuteCommandMode(const std::string& command);
  void ExecuteBootLoader(const std::string& command);
  void FeedHex(char c);
  void CheckRecord();
  void ScheduleRxCheck(std::int64_t dueMs);
  void ScheduleVerdict(int delayMs);
  void EndUpload(bool ok, const std::string& failure);
  bool FaultyUploadNow() const;
  void Restart();
  void Reply(const std::vector<std::string>& lines, bool prompt);
  void Prompt();
  void Emit(const std::string& bytes, int delayMs);
  void RunBacklog();
  void SetCts(bool clear);
  void DropNow();
  void LoseOutput();
  void NoteAccount();
  const std::string& ModelNow() const;

  EventLoop& Loop;
  VirtualModemOptions Opts;
  ModemState Mode = ModemState::CommandMode;
  ModemCode CodeNow = ModemCode::Intact;
  bool IsLineOpen = false;
  bool Cts = true;
  bool Dropped = false;
  std::string Line;
  // Input that arrived while a late command was still being carried out.
  std::string Backlog;
  EventLoop::TimerId BusyTimer = 0;
  bool DropDone = false;

  std::vector<std::string> CommandLog;
  std::vector<ModemUpload> UploadLog;
  int SuccessfulUploads = 0;
  int ResetCount = 0;
  long long Received = 0;
  StageCode BootStage = StageCode::NotWritten;
  StageCode MainStage = StageCode::NotWritten;
  std::size_t PromptRecords = 0;
  ModemAccount LastAccount;

  // The upload in progress.
  ModemUpload Current;
  std::string Record;
  bool InRecord = false;
  bool UploadBad = false;
  bool SawEof = false;
  bool MainUpload = false;
  // What the stage and the code were before this upload's "Prog HEX".
  StageCode StageBefore = StageCode::NotWritten;
  ModemCode CodeBefore = ModemCode::Intact;
  // The loader restarted under the upload: the rest of the file is still arriving, the first
  // line of it the rest of the record the restart cut.
  bool RestartedUnderUpload = false;
  bool RecordCutByRestart = false;
  bool StartCodeSilent = false;
  std::int64_t LastRxMs = 0;
  std::size_t SinceHold = 0;
  EventLoop::TimerId RxTimer = 0;
  EventLoop::TimerId CtsTimer = 0;

  // Answers wait here for their time, then leave (paced or at once).
  PacedPump Outbox;
  // Answers leave in the order they were made, even when a later one has a shorter delay.
  std::int64_t LastDueMs = 0;
  std::shared_ptr<bool> Alive;
};
