#include "frontends/console/console_front_end.h"

#include <algorithm>
#include <cctype>
#include <ostream>

#include "app/flash_application.h"
#include "frontends/console/error_text.h"
#include "frontends/console/json_run_writer.h"
#include "frontends/console/text_run_writer.h"
#include "platform/exceptions.h"
#include "ui/about1.h"
#include "ui/flash1.h"

namespace {

constexpr const char* ProgramName = "pelmora-flash: ";

bool IsYes(std::string answer) {
  const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
  answer.erase(answer.begin(), std::find_if_not(answer.begin(), answer.end(), blank));
  answer.erase(std::find_if_not(answer.rbegin(), answer.rend(), blank).base(), answer.end());
  std::transform(answer.begin(), answer.end(), answer.begin(), [](unsigned char c) { return std::tolower(c); });
  return answer == "y" || answer == "yes";
}

}  // namespace

ConsoleFrontEnd::ConsoleFrontEnd(EventLoop& loop, std::ostream& out, std::ostream& err, ConsoleOptions options,
                                 LineReader readLine)
    : Loop(loop),
      Out(out),
      Err(err),
      Options(options),
      Text(options.Charset),
      ReadLine(std::move(readLine)),
      Progress(options.ProgressIsTerminal, options.ProgressColumns,
               [this] { return App ? static_cast<int>(App->Context().UploadPhase) : 0; }),
      Writer(std::make_unique<TextRunWriter>([this](const std::string& line) { WriteLine(Out, line); }, Err, Text,
                                             Progress)) {
  Loop.ErrorBox = [this](const std::string& text) {
    const std::string utf8 = ErrorTextToUtf8(text);
    WriteLine(Err, ProgramName + Text.FromUtf8(utf8));
    // The step that failed has stopped the sequencer for good; nobody is there to end the program.
    Finish(ExitRunTimeError, RunEnding::RunTimeError, utf8);
  };
  Loop.FaultBox = [this](const std::string& what) {
    const std::string utf8 = InternalErrorText(ErrorTextToUtf8(what));
    WriteLine(Err, ProgramName + Text.FromUtf8(utf8));
    Finish(ExitInternalError, RunEnding::InternalError, utf8);
  };
}

ConsoleFrontEnd::~ConsoleFrontEnd() {
  *Alive = false;
  Loop.ErrorBox = nullptr;
  Loop.FaultBox = nullptr;
}

void ConsoleFrontEnd::WriteJson(std::array<std::string, 4> portPaths) {
  Writer = std::make_unique<JsonRunWriter>(Out, std::move(portPaths));
}

void ConsoleFrontEnd::Attach(FlashApplication& app) {
  App = &app;
  TForm1& form = app.Form();
  form.Memo1.ObserveLinesWithIds(
      [this](const std::string& line, std::optional<MessageId> catalogueId) { LogLine(line, catalogueId); });
  app.OnStepEntered = [this](FlashStep step) { Writer->Step(step); };
  app.OnAnswer = [this](const StepAnswer& answer) { Writer->Answer(answer); };
  for (int n = 1; n <= 4; ++n) form.EditOf(n).Observe([this, n] { PortRowChanged(n); });
  form.Gauge1.Observe([this] { GaugeChanged(); });
  app.OnPortProbed = [this](const ProbeOutcome& outcome) { PortProbed(outcome); };
}

void ConsoleFrontEnd::PortProbed(const ProbeOutcome& outcome) {
  if (!outcome.OpenFailure) return;
  const PortOpenFailure& failure = *outcome.OpenFailure;
  const bool named = failure.ComNumber >= 1 && failure.ComNumber <= 4 &&
                     Options.NamedPorts[static_cast<std::size_t>(failure.ComNumber - 1)];
  if (!WorthReporting(failure) && !(named && failure.Kind == SerialOpenFailure::Missing)) return;
  WriteLine(Err, ProgramName + Text.FromUtf8(ErrorTextToUtf8(outcome.OpenFailure->Text)));
}

void ConsoleFrontEnd::WriteLine(std::ostream& stream, const std::string& text) {
  // A stream whose reader has gone (stdout into "head") failed once and stays failed: its lines
  // are dropped, and they no longer break the progress line on the other stream.
  if (!stream) return;
  Err << Progress.Interrupt();
  Err.flush();
  // One write for the line and its end: copies side by side sharing one stderr file must not get
  // each other's lines glued together.
  stream << (text + '\n');
  stream.flush();
}

void ConsoleFrontEnd::LogLine(const std::string& line, std::optional<MessageId> catalogueId) {
  // The verdict was the run's last word; a step still winding down after a stop adds nothing.
  if (IsFinished) return;
  Writer->Log(line, catalogueId);
  ReviewLater();
}

void ConsoleFrontEnd::PortRowChanged(int port) {
  const std::string& text = App->Form().EditOf(port).Text();
  std::string& shown = PortTexts[static_cast<std::size_t>(port - 1)];
  if (text == shown) return;
  shown = text;
  if (text.empty()) return;
  Writer->Row(port, text);
}

void ConsoleFrontEnd::GaugeChanged() {
  const Gauge& gauge = App->Form().Gauge1;
  // The transfer's own figure of what the port still holds: asking the port would cost a system
  // call at every block.
  const std::size_t held = App->Form().ApdProtocol1.OutputHeldAsLastSeen();
  Writer->Progress(gauge.Visible(), gauge.Progress(), gauge.MaxValue(), Loop.NowMs(), static_cast<std::int64_t>(held),
                   App->Form().ApdComPort1.Baud());
}

void ConsoleFrontEnd::ReviewLater() {
  std::weak_ptr<bool> alive = Alive;
  Loop.Post([this, alive] {
    if (auto still = alive.lock(); still && *still) Review();
  });
}

void ConsoleFrontEnd::Review() {
  if (IsFinished || !App) return;
  if (App->RunOver()) {
    Finish(ExitNotFlashed);
  } else if (!Asked && App->AwaitingFlash()) {
    AskToFlash();
  }
}

bool ConsoleFrontEnd::TickSelectedPort() {
  TForm1& form = App->Form();
  const int n = Options.Select;
  if (App->Context().Ports(n).Flashable) {
    if (!form.CheckBoxOf(n).Checked()) form.CheckBoxOf(n).Click();
    if (form.CheckedPort() == n && form.Button2.Enabled()) return true;
  }
  WriteLine(Err, std::string(ProgramName) + "--select " + std::to_string(n) + ": there is no modem to flash on COM" +
                     std::to_string(n) + "; nothing was flashed.");
  return false;
}

void ConsoleFrontEnd::SayWhichOfSeveral() {
  std::string found;
  int count = 0;
  for (int n = 1; n <= 4; ++n) {
    if (!App->Context().Ports(n).Flashable) continue;
    found += (count++ == 0 ? "COM" : ", COM") + std::to_string(n);
  }
  if (count < 2) return;
  static const char* const Counts[] = {"", "one", "two", "three", "four"};
  const std::string chosen = "COM" + std::to_string(App->Form().CheckedPort());
  WriteLine(Err, std::string(ProgramName) + Counts[count] + " modems found (" + found + "); flashing " + chosen +
                     " - choose another with --select N");
}

void ConsoleFrontEnd::AskToFlash() {
  Asked = true;
  TForm1& form = App->Form();
  if (Options.Select != 0) {
    if (!TickSelectedPort()) {
      Finish(ExitNotFlashed);
      return;
    }
  } else {
    SayWhichOfSeveral();
  }
  if (Options.AssumeYes) {
    form.Button2.Click();
    return;
  }
  if (!Options.InputIsTerminal || !ReadLine) {
    WriteLine(Err, std::string(ProgramName) +
                       "nothing was flashed: there is no terminal to ask on (--yes flashes without asking).");
    Finish(ExitNotFlashed, RunEnding::Declined);
    return;
  }
  const int port = form.CheckedPort();
  Err << Progress.Interrupt();
  Err.flush();
  // Only a key pressed once the question is on the screen answers it.
  if (Options.DiscardTypedAhead) Options.DiscardTypedAhead();
  Err << "Flash the modem on COM" << port << "? [y/N] ";
  Err.flush();
  std::weak_ptr<bool> alive = Alive;
  ReadLine([this, alive](std::optional<std::string> answer) {
    if (auto still = alive.lock(); still && *still) Answered(answer);
  });
}

void ConsoleFrontEnd::Answered(const std::optional<std::string>& answer) {
  if (IsFinished) return;
  if (answer && IsYes(*answer)) {
    App->Form().Button2.Click();
    return;
  }
  if (!answer) Err << '\n';
  WriteLine(Err, "Nothing was flashed.");
  Finish(ExitNotFlashed, RunEnding::Declined);
}

void ConsoleFrontEnd::StopRequested(const StopRequest& request) {
  if (IsFinished) return;
  const bool flashing = App && App->State() == RunState::Flashing;
  if (request.Interrupt && Options.InputIsTerminal && flashing && !WarnedOfInterrupt) {
    WarnedOfInterrupt = true;
    WriteLine(Err, "A flash is in progress; stopping now leaves the modem in its boot loader until the next run. "
                   "Press Ctrl-C again to stop.");
    return;
  }
  // The run lets go of the port and its files at once, then the loop ends; the verdict line names
  // what stopped it.
  StopCause = "stopped by " + request.Cause;
  if (App) App->RequestStop();
  Finish(ExitNotFlashed, RunEnding::Stopped);
}

void ConsoleFrontEnd::Finish(int status, RunEnding ending, const std::string& errorText) {
  if (IsFinished) return;
  IsFinished = true;
  ExitCode = status;
  // However the headless run ends, the port and the run's files go before the verdict is read.
  if (App) App->ReleaseRun();
  // The exit status, the verdict and the JSON stages all come from the run's record; the status
  // handed in only counts when there is no run to ask.
  std::string verdict;
  std::vector<std::string> stages;
  if (App) {
    const FlashContext& ctx = App->Context();
    RunEnd end;
    end.Ending = ending;
    end.Port = ctx.SelectedPort != 0 ? ctx.SelectedPort : App->Form().CheckedPort();
    end.Device = end.Port >= 1 && end.Port <= 4 ? Options.PortPaths[static_cast<std::size_t>(end.Port - 1)] : "";
    end.StopCause = StopCause;
    end.NamedPorts = Options.NamedPorts;
    LastReport = ReportRun(App->Outcome(), end);
    const RunReport& report = LastReport;
    ExitCode = report.Status;
    stages = report.Stages;
    // A failed run's last word on stderr says what became of the modem, and so does any run that
    // was stopped or broke off, even one that got as far as flashing it.
    if (report.Status != ExitFlashed || ending != RunEnding::Normal) verdict = report.Verdict + ".";
  }
  if (App) Writer->Outcome(ExitCode, App->Context(), App->Outcome(), stages, verdict, errorText);
  Err << Progress.Interrupt();
  Err.flush();
  if (!verdict.empty()) WriteLine(Err, ProgramName + verdict);
  if (App && App->Outcome().NoModemFound && !Options.NoModemHint.empty()) WriteLine(Err, ProgramName + Text.FromUtf8(Options.NoModemHint));
  Loop.Quit();
}

void ConsoleFrontEnd::ShowMessageBox(const std::string& text, MessageIcon) {
  WriteLine(Err, ProgramName + Text.FromCp1252(text));
}

// No control of a headless run closes the window while it flashes; an ending asked for from
// outside has been decided already.
bool ConsoleFrontEnd::AskYesNo(const std::string&) { return true; }

void ConsoleFrontEnd::ShowAboutBox(TAboutBox& box) {
  for (const Label* label : {&box.ProductName, &box.Version, &box.Copyright, &box.Comments}) {
    Writer->Log(label->Caption(), std::nullopt);
  }
}

std::unique_ptr<MediaPlayer> ConsoleFrontEnd::CreateMediaPlayer() { return std::make_unique<SilentMediaPlayer>(); }

void ConsoleFrontEnd::PopupShown(TForm2&) {}

void ConsoleFrontEnd::PopupDestroyed(TForm2&) { ReviewLater(); }

void ConsoleFrontEnd::MainWindowClosed() {
  // The window closes itself only when the modem was refused, or at the user's word.
  const bool midRun = App && App->Outcome().FlashStarted && !App->Outcome().RunEnded && !App->Outcome().Refused;
  Finish(ExitNotFlashed, midRun ? RunEnding::Stopped : RunEnding::Normal);
}
