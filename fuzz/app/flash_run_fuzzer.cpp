// Whole runs of the program on the virtual clock against a modem whose side of the line the input
// plays: the first three bytes choose the modem, the utility and the command line, the rest
// decides the fate of every answer (fuzzed_line.h). At every input: the run ends at step 99, in a
// run-time error box, or with the window closed after the incorrect-utility box, within bounded
// virtual time and loop iterations; every upload put a prefix of a member's HEX on the line (all of
// it when it finished); exit status 0 comes only with the log of a successful flash; no
// temporary file is left once the run has come to rest, whichever way it ended.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/flash_application.h"
#include "app/run_report.h"
#include "fuzz/app/fuzz_input.h"
#include "fuzz/app/fuzz_utility.h"
#include "fuzz/app/fuzzed_line.h"
#include "fuzz/app/upload_recorder.h"
#include "platform/loop/sim_event_loop.h"
#include "platform/serial/sim_serial.h"
#include "ui/front_end.h"

namespace {

// Well beyond the longest wait a run can make; a run still going then hangs.
constexpr std::int64_t VirtualTimeLimitMs = 4 * 3600 * 1000;
constexpr long MessageLimit = 2000000;

// The run under way, so that a violation can show how it went.
const FlashApplication* CurrentRun = nullptr;

void Violated(const char* what) {
  if (CurrentRun != nullptr) {
    for (const std::string& line : const_cast<FlashApplication*>(CurrentRun)->Form().Memo1.Lines()) {
      std::fprintf(stderr, "  | %s\n", line.c_str());
    }
    std::fprintf(stderr, "  step %d\n", static_cast<int>(const_cast<FlashApplication*>(CurrentRun)->Context().Step));
    for (const std::string& error : CurrentRun->Outcome().CaughtErrors) std::fprintf(stderr, "  caught: %s\n", error.c_str());
  }
  std::fprintf(stderr, "flash_run_fuzzer: %s\n", what);
  std::abort();
}

class SilentMediaPlayer : public MediaPlayer {
 public:
  void Open() override {}
  void Play() override {}
  void Close() override {}
};

class FuzzFrontEnd : public FrontEnd {
 public:
  explicit FuzzFrontEnd(SimEventLoop& loop) : Loop(loop) {
    loop.ErrorBox = [this](const std::string&) { ++ErrorBoxes; };
  }
  void ShowMessageBox(const std::string& text, MessageIcon) override { MessageBoxes.push_back(text); }
  // Asked only when the user tries to quit mid-run, which these runs never do.
  bool AskYesNo(const std::string&) override { return false; }
  void ShowAboutBox(TAboutBox&) override {}
  std::unique_ptr<MediaPlayer> CreateMediaPlayer() override { return std::make_unique<SilentMediaPlayer>(); }
  void PopupShown(TForm2&) override {}
  void PopupDestroyed(TForm2&) override {}
  void MainWindowClosed() override {
    WindowClosed = true;
    Loop.Quit();
  }

  SimEventLoop& Loop;
  int ErrorBoxes = 0;
  std::vector<std::string> MessageBoxes;
  bool WindowClosed = false;
};

VirtualModemOptions ModemOptionsFrom(std::uint8_t first, std::uint8_t second, std::uint8_t third) {
  VirtualModemOptions options;
  options.ProductName = UtilityProduct;
  options.BootModel = UtilityBootModel;
  options.MainModel = UtilityMainModel;
  options.CountryCode = UtilityCountryCode;
  const int start = first & 3;
  options.Start = start == 1 ? ModemStart::CodeCorrupt : start == 2 ? ModemStart::CodeMissing : ModemStart::CommandMode;
  options.Echo = (first & 4) == 0;
  options.Faults.FailVerdict = (second & 1) != 0;
  options.Faults.NoVerdict = (second & 2) != 0;
  options.Faults.CommandModeAfterUpload = (second & 4) != 0;
  if (second & 8) {
    options.CtsHoldEvery = 100 + 50 * (third >> 4);
    options.CtsHoldMs = 20 + 200 * (third & 15);
  }
  if (second & 16) options.ProgressEveryRecords = 4;
  if (second & 32) options.ProductName = "OTHER MODEM";
  if (third & 1) options.BootModel = "P56X";
  if (third & 2) options.MainModel = "P56Y";
  if (third & 4) options.CountryCode = UtilityCountryCode + 1;
  if (third & 8) options.BootUploads = 0;
  return options;
}

bool IsPrefix(const std::string& part, const std::string& whole) {
  return part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin());
}

std::size_t CountLines(const std::vector<std::string>& lines, const std::string& line) {
  return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
}

// Every end of a run lets go of its files, however it ended: nothing stays in the working
// directory nor in the private one once the run has come to rest, before the window goes.
void CheckTempFiles(const FuzzUtilities& utilities) {
  for (const auto& entry : std::filesystem::directory_iterator(utilities.WorkDir)) {
    if (entry.path() != utilities.PrivateDir && !utilities.IsProgram(entry.path())) {
      Violated("a temporary file is left in the working directory");
    }
  }
  if (!std::filesystem::is_empty(utilities.PrivateDir)) Violated("a temporary file is left after the run");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const FuzzUtilities utilities = MakeFuzzUtilities();
  // The program keeps some files in the current directory; the fuzzer's own paths may be relative.
  const std::filesystem::path callerDir = std::filesystem::current_path();
  std::filesystem::current_path(utilities.WorkDir);
  FuzzInput input(data, size);
  const std::uint8_t first = input.Byte();
  const std::uint8_t second = input.Byte();
  const std::uint8_t third = input.Byte();
  const Utility& utility = utilities.Variants[(first >> 4) & 3];
  std::vector<std::string> args;
  if (first & 8) args.push_back("/kx");

  SimEventLoop loop;
  SimSerialDeviceFactory ports(loop);
  ports.Pacing = (first & 0x40) != 0;
  UploadRecorder recorder(ports);
  FuzzFrontEnd front(loop);
  FuzzedLine line(loop, input, ModemOptionsFrom(first, second, third));
  ports.Attach(1 + (second >> 6), line);
  if (first & 0x80) ports.AttachNothing(1 + ((second >> 6) + 1) % 4);

  auto app = std::make_unique<FlashApplication>(loop, recorder, front, utility.Path, args);
  CurrentRun = app.get();
  recorder.Uploading = [&app] { return app->Form().ApdProtocol1.InProgress(); };
  long messages = 0;
  bool overran = false;
  const auto runToRest = [&] {
    loop.RunUntil([&] {
      if (++messages > MessageLimit) return overran = true;
      const FlashStep step = app->Context().Step;
      return front.WindowClosed || front.ErrorBoxes > 0 ||
             (!app->Form().Timer1.Enabled() && (step == FlashStep::WaitForUser || step == FlashStep::EndOfRun) &&
              !app->Form().ApdProtocol1.InProgress());
    }, VirtualTimeLimitMs);
  };
  const std::int64_t startMs = loop.NowMs();
  app->Show();
  runToRest();
  if (!overran && !front.WindowClosed && front.ErrorBoxes == 0 && app->Context().Step == FlashStep::WaitForUser) {
    if (!app->Form().Button2.Enabled()) Violated("the detection rests with nothing to flash");
    app->Form().Button2.Click();
    runToRest();
  }

  if (overran) Violated("the run does not come to rest: too many messages");
  if (loop.NowMs() - startMs >= 2 * VirtualTimeLimitMs) Violated("the run does not come to rest in time");
  const RunOutcome& outcome = app->Outcome();
  const bool errorBox = front.ErrorBoxes > 0;
  const bool refused = front.WindowClosed && outcome.Refused &&
                       front.MessageBoxes == std::vector<std::string>{"Incorrect flash utility for modem."};
  const bool ended = !front.WindowClosed && app->Context().Step == FlashStep::EndOfRun && app->RunOver();
  if (!errorBox && !refused && !ended) Violated("the run ended neither at step 99, in an error box nor refused");

  std::size_t whole = 0;
  for (const std::string& upload : recorder.Uploads) {
    if (upload == utility.BootHex || upload == utility.MainHex) {
      ++whole;
    } else if (!IsPrefix(upload, utility.BootHex) && !IsPrefix(upload, utility.MainHex)) {
      Violated("an upload sent what is not a prefix of a member's HEX");
    }
  }
  // What the run reports is checked against what went out on the line, whatever the modem (the
  // input) claimed: never a stage, a "sent successfully" or "flashed" for code that did not leave
  // whole, never "flashed" without the reset on the line.
  RunEnd end;
  end.Ending = errorBox ? RunEnding::RunTimeError : RunEnding::Normal;
  const RunReport report = ReportRun(outcome, end);
  const auto& log = app->Form().Memo1.Lines();
  const auto wholeOf = [&](const std::string& hex) {
    return static_cast<std::size_t>(std::count(recorder.Uploads.begin(), recorder.Uploads.end(), hex));
  };
  const std::size_t bootWhole = wholeOf(utility.BootHex);
  const std::size_t mainWhole = wholeOf(utility.MainHex);
  if (CountLines(log, "Flash file upload sent successfully.") > whole) {
    Violated("an upload logged as sent successfully did not leave whole");
  }
  for (const std::string& stage : report.Stages) {
    if ((stage == "boot" ? bootWhole : mainWhole) == 0) Violated("a stage reported flashed did not leave whole");
  }
  if ((report.Status == ExitFlashed) != report.Flashed) Violated("exit status 0 and the verdict disagree");
  if (report.Flashed) {
    if (CountLines(log, "Resetting modem...") != 1 || log.empty() || log.back() != "Complete.") {
      Violated("flashed without the modem reset and the end of the run");
    }
    if (CountLines(log, "Flash programming was not successful.") != 0) Violated("flashed after a programming failure");
    if (mainWhole == 0) Violated("flashed without the main code on the line whole");
    if (outcome.Boot.Planned && !outcome.Boot.ModelRefused && bootWhole == 0) {
      Violated("flashed without the boot code on the line whole");
    }
    if (recorder.Written.find(CmdRewriteAndReset) == std::string::npos) Violated("flashed without the reset on the line");
  }

  CheckTempFiles(utilities);
  CurrentRun = nullptr;
  app.reset();
  std::filesystem::current_path(callerDir);
  return 0;
}
