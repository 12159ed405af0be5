#include "app/flash_sequencer.h"

#include <algorithm>

#include "modem/command_exchange.h"
#include "modem/debug_echo.h"
#include "modem/flash_mode.h"
#include "modem/modem_commands.h"
#include "modem/port_probe.h"
#include "modem/timing.h"
#include "app/reject_modem.h"
#include "app/run_release.h"
#include "app/run_report.h"
#include "messages/own_text.h"
#include "payload/debug_switch.h"
#include "payload/payload_extraction.h"
#include "payload/payload_presence.h"
#include "payload/stage_space.h"
#include "payload/temp_files.h"
#include "payload/temp_names.h"
#include "payload/trailer_apply.h"
#include "payload/trailer_bytes.h"
#include "payload/trailer_codec.h"
#include "payload/trailer_dump.h"
#include "platform/exceptions.h"
#include "ui/flash1.h"

FlashSequencer::FlashSequencer(TForm1& form) : Form(form) {}

void FlashSequencer::TimerOn() { Form.Timer1.SetEnabled(true); }
void FlashSequencer::TimerOff() { Form.Timer1.SetEnabled(false); }

void FlashSequencer::Tell(std::string question, std::string answer, std::string detail) {
  if (OnAnswer) OnAnswer({Running.value_or(Form.Ctx.Step), std::move(question), std::move(answer), std::move(detail)});
}

bool FlashSequencer::Told(std::string question, bool yes, const char* yesText, const char* noText) {
  Tell(std::move(question), yes ? yesText : noText);
  return yes;
}

namespace {

std::string StartCodeHeard(StartCodeAnswer answer) {
  switch (answer) {
    case StartCodeAnswer::CommandMode: return "OK";
    case StartCodeAnswer::Starting: return "Starting";
    case StartCodeAnswer::Corrupt: return "Corrupt";
    case StartCodeAnswer::Missing: return "Missing";
    case StartCodeAnswer::None: break;
  }
  return "nothing";
}

}  // namespace

template <typename Work>
void FlashSequencer::Guarded(Work&& work) {
  try {
    work();
    NoteLine();
  } catch (const std::exception& error) {
    NoteLine();
    // Off before the box: a modal box lets the loop run, and a live heartbeat would run the
    // failed step again and again, each time with a box of its own.
    TimerOff();
    Form.Loop.ShowError(error,
                        VerdictBeneath(IsRunTimeError(error) ? RunEnding::RunTimeError : RunEnding::InternalError));
    EndRunAfterError();
  }
}

void FlashSequencer::Timer1Timer() {
  Guarded([this] { RunStep(); });
}

RunReport FlashSequencer::Report(RunEnding ending, const std::string& stopCause, std::array<bool, 4> namedPorts,
                                 int languageIndex) const {
  RunEnd end;
  end.Ending = ending;
  end.Port = Form.Ctx.SelectedPort != 0 ? Form.Ctx.SelectedPort : Form.CheckedPort();
  end.Device = end.Port >= 1 && end.Port <= 4 ? Form.Front.PortDevice(end.Port) : "";
  end.StopCause = stopCause;
  end.NamedPorts = namedPorts;
  end.Program = Form.Ctx.ProgramName;
  return ReportRun(Result, end, languageIndex);
}

std::string FlashSequencer::VerdictBeneath(RunEnding ending) const {
  // The window says it in the language of its texts.
  return Form.Front.ShowsVerdicts() ? VerdictSentence(Report(ending, {}, {}, TextLanguage())) : "";
}

void FlashSequencer::NoteLine() {
  if (Current != RunState::Flashing || Result.LineLost) return;
  const ComPort& port = Form.ApdComPort1;
  if (port.LineFailureCount() == FailuresBefore) return;
  Result.LineLost = RunMoment{Running.value_or(Form.Ctx.Step), Form.Loop.NowMs(), port.LastLineFailure()};
}

void FlashSequencer::SetState(RunState state) {
  if (state == Current) return;
  Current = state;
  if (OnRunStateChanged) OnRunStateChanged(state);
}

void FlashSequencer::RunStep() {
  const FlashStep step = Form.Ctx.Step;
  if (Running != step) {
    Running = step;
    if (Current == RunState::Flashing) Result.LastStep = step;
    if (OnStepEntered) OnStepEntered(step);
  }
  switch (step) {
    case FlashStep::StartUp: StartUp(); break;
    case FlashStep::ProbeCom1:
    case FlashStep::ProbeCom2:
    case FlashStep::ProbeCom3:
    case FlashStep::ProbeCom4: Probe(ProbedPortOf(step)); break;
    case FlashStep::Evaluate: Evaluate(); break;
    case FlashStep::WaitForUser: WaitForUser(); break;
    case FlashStep::StartFlashRun: StartFlashRun(); break;
    case FlashStep::CutOutBoot:
    case FlashStep::CutOutMain: CutOutArchive(StageOf(step)); break;
    case FlashStep::ExpandBoot:
    case FlashStep::ExpandMain: ExpandArchive(StageOf(step)); break;
    case FlashStep::EnterBootFlashMode:
    case FlashStep::EnterMainFlashMode: EnterStageFlashMode(StageOf(step)); break;
    case FlashStep::UploadBoot:
    case FlashStep::UploadMain: StartUpload(StageOf(step)); break;
    case FlashStep::BootVerdict:
    case FlashStep::MainVerdict: ReadVerdict(StageOf(step)); break;
    case FlashStep::BetweenStages: BetweenStages(); break;
    case FlashStep::Finish: Finish(); break;
    case FlashStep::Failure: Failure(); break;
    case FlashStep::EndOfRun: EndOfRun(); break;
    default: break;  // no handler: the tick does nothing
  }
}

// ---- Detection phase -------------------------------------------------------------------------

void FlashSequencer::StartUp() {
  FlashContext& ctx = Form.Ctx;
  TimerOff();
  Form.AskBeforeClosing = false;
  // A new search ("&Start Over"): the ports of the last one are free again.
  Form.ApdComPort1.ReleaseClaims();
  DeleteTempFiles();
  Result = {};
  Form.Session.StopRequested = false;
  Form.Label11.SetVisible(false);
  SetState(RunState::Searching);
  ReadCommandLine(ctx);
  if (!FirmwareAtHand()) return;
  ReadTrailerBytes(ctx);
  ParsePayloadTrailer(ctx);
  ApplyTrailerSettings(ctx);
  // From here on the program's own texts speak the firmware's language, as its log does.
  SetTextLanguage(ctx.LanguageIndex);
  Form.ShowLanguageCaptions();
  Form.AddLine(ctx.ProductName + Form.Msg(msgUtilityInitialized), msgUtilityInitialized);
  // In debug mode the trailer's settings follow the greeting.
  if (ctx.DebugMode) {
    for (const std::string& line : TrailerDumpLines(ctx.Trailer)) Form.Log(line);
  }
  Delay(Form.Loop, StartUpSettleMs);
  DeleteTempFiles();
  Form.CreateSearchPopup();
  ctx.Step = FlashStep::ProbeCom1;
  TimerOn();
}

bool FlashSequencer::FirmwareAtHand() {
  FlashContext& ctx = Form.Ctx;
  // Random bytes read as a trailer would go on to probe modems with a blank product name.
  while (!CarriesPayload(ctx.ProgramPath)) {
    const std::string text = NoFirmwareText(ctx.ProgramPath, ctx.FirmwareGiven);
    std::string chosen;
    const FirmwareOffer offer = Form.Front.OfferFirmwareFile(text, chosen);
    if (Form.Closed()) return false;
    switch (offer) {
      case FirmwareOffer::NotOffered:
        Result.NoFirmware = true;
        Result.NoFirmwareFile = ctx.FirmwareGiven ? ctx.ProgramPath : "";
        throw ENoFirmware(text);
      case FirmwareOffer::Cancelled:
        Tell("firmware file", "none chosen");
        // Idle as after a failed run: "&Start Over" offers the file again. The log keeps to the
        // catalogue's lines; the progress area says why the window is empty.
        EndRunAfterError();
        Form.Label11.SetCaption(Tr(TForm1::NoFirmwareStatus));
        Form.Label11.SetVisible(true);
        return false;
      case FirmwareOffer::Chosen:
        Tell("firmware file", "chosen", chosen);
        // As if named by --firmware: it stays the firmware for every "&Start Over".
        ctx.ProcessImagePath = chosen;
        ctx.ProgramPath = chosen;
        ctx.FirmwareGiven = true;
        break;
    }
  }
  return true;
}

void FlashSequencer::Probe(int port) {
  FlashContext& ctx = Form.Ctx;
  TimerOff();
  ctx.ProbePort = static_cast<std::uint16_t>(port);
  ProbeOutcome outcome = ProbeComPort(Form.Session, port);
  ctx.Ports(port) = outcome.Port;
  if (outcome.Identified) {
    ctx.ModemCount = static_cast<std::uint8_t>(RangeChecked(ctx.ModemCount + 1, 0, 255, "modem count"));
  }
  Tell("probe", outcome.Identified ? "identified" : "not identified", outcome.CaughtError);
  if (!outcome.CaughtError.empty()) Result.CaughtErrors.push_back(outcome.CaughtError);
  if (outcome.OpenFailure) Result.PortFailures.push_back(*outcome.OpenFailure);
  if (outcome.Foreign) Result.ForeignModems.push_back(port);
  ctx.Step = StepAfterProbe(port);
  TimerOn();
  // A port with a modem to flash stays ours between the steps: another copy that opened it now
  // would talk into the country check or the upload.
  if (outcome.Port.Flashable) Form.ApdComPort1.KeepClaim();
  Form.ApdComPort1.SetOpen(false);
  if (OnPortProbed) OnPortProbed(outcome);
}

void FlashSequencer::Evaluate() {
  FlashContext& ctx = Form.Ctx;
  TimerOff();
  if (ctx.DebugMode) Form.Log(msgDebugActive);
  if (ctx.ModemCount > 0) {
    Form.Button4.SetEnabled(true);
    Form.UpdateFlashButton();
    ctx.Step = FlashStep::WaitForUser;
    EnableFlashableCheckBoxes();
    Form.Log(ctx.ModemCount == 1 ? msgPressFlash : msgEnsureSelected);
  } else {
    Result.NoModemFound = true;
    Form.Log(msgNoModemsToFlash);
    Form.Log(msgEnsureInstalled);
    Form.DestroySearchPopup();
    ctx.Step = FlashStep::EndOfRun;
  }
  TimerOn();
}

void FlashSequencer::WaitForUser() {
  TimerOff();
  Form.DestroySearchPopup();
  SetState(RunState::AwaitingFlash);
}

// ---- Flashing phase --------------------------------------------------------------------------

void FlashSequencer::DisableRunControls() {
  Form.Button1.SetEnabled(false);
  Form.Button2.SetEnabled(false);
  Form.Button4.SetEnabled(false);
  for (int n = 1; n <= 4; ++n) Form.CheckBoxOf(n).SetEnabled(false);
}

void FlashSequencer::SelectPortFromCheckBoxes() {
  // The last ticked box wins; with none ticked the selection stays as it was.
  if (const int port = Form.CheckedPort(); port != 0) Form.Ctx.SelectedPort = static_cast<std::uint8_t>(port);
}

void FlashSequencer::EnableFlashableCheckBoxes() {
  for (int n = 1; n <= 4; ++n) {
    if (Form.Ctx.Ports(n).Flashable) Form.CheckBoxOf(n).SetEnabled(true);
  }
}

void FlashSequencer::ShowUploadProgress() {
  Form.Label9.SetVisible(true);
  Form.Gauge1.SetVisible(true);
}

void FlashSequencer::StartFlashRun() {
  FlashContext& ctx = Form.Ctx;
  TimerOff();
  // "&FLASH!" is live from step 5 on, so a quick click lands here before step 20 took the popup down.
  Form.DestroySearchPopup();
  DisableRunControls();
  ctx.SelectedPort = 0;
  SelectPortFromCheckBoxes();
  if (ctx.SelectedPort == 0) {
    // The tick was cleared between the click and this step: nothing is selected, so no run starts
    // and the window goes back to the state the detection left it in.
    Form.Button1.SetEnabled(true);
    Form.Button4.SetEnabled(true);
    EnableFlashableCheckBoxes();
    Form.UpdateFlashButton();
    ctx.Step = FlashStep::WaitForUser;
    return;
  }
  Result.FlashStarted = true;
  Result.LastStep = FlashStep::StartFlashRun;
  FailuresBefore = Form.ApdComPort1.LineFailureCount();
  SetState(RunState::Flashing);
  const PayloadTrailer& trailer = ctx.Trailer;
  const bool flashBoot = trailer.BootLength >= 1 && (!trailer.BootModel.empty() || trailer.IgnoreModel);
  Result.Boot.Planned = flashBoot;
  Result.Main.Planned = trailer.MainLength >= 1;
  if (!ctx.Ports(ctx.SelectedPort).CodeDamaged) {
    const CountryOutcome country = CheckCountry(Form.Session);
    Result.CountryAsked = country.Asked;
    Result.CountryAnswered = country.Answered;
    Result.CountryReported = country.Reported;
    for (std::size_t i = 0; i < trailer.Countries.size(); ++i) {
      if (trailer.Countries[i]) Result.CountriesBuiltFor.push_back(static_cast<int>(i));
    }
    // A shop tells a wrong build from a wrong modem by the two countries.
    Tell("country", !ctx.CountryMismatch ? "accepted"
                    : country.Answered ? "refused"
                    : country.Asked    ? "not answered"
                                       : "not asked",
         ctx.CountryMismatch && country.Answered ? CountryRefusalDetail(Result, EnglishIndex) : "");
    if (ctx.CountryMismatch) {
      Result.Refused = true;
      RejectModemAndClose(Form, VerdictBeneath(RunEnding::Normal));
      return;
    }
  }
  if (ctx.DryRun) {
    DryRunChecks(flashBoot);
    return;
  }
  ctx.Step = flashBoot ? FlashStep::CutOutBoot : FlashStep::CutOutMain;
  TimerOn();
}

void FlashSequencer::DryRunChecks(bool flashBoot) {
  // The flash's own check of every member it would flash, with its log lines; the modem has had
  // the probe and the country query, and hears nothing more.
  Result.DryRun = true;
  if (ExtractPayloadMember(Form.Session, flashBoot ? PayloadMember::Boot : PayloadMember::Main)) {
    Result.WouldFlash = true;
  } else {
    Result.IntegrityFailure = Form.Ctx.IntegrityFailureCode;
  }
  Form.Ctx.Step = FlashStep::EndOfRun;
  TimerOn();
}

void FlashSequencer::CutOutArchive(const FlashStage& stage) {
  TimerOff();
  if (!stage.Boot) ReleaseMainStageSpace();
  if (ExtractPayloadMember(Form.Session, stage.Member)) {
    Form.Ctx.Step = stage.Expand;
  } else {
    Result.IntegrityFailure = Form.Ctx.IntegrityFailureCode;
    Form.Ctx.Step = FlashStep::EndOfRun;
  }
  TimerOn();
}

void FlashSequencer::ExpandArchive(const FlashStage& stage) {
  TimerOff();
  if (ExpandPayloadMember(Form.Session, stage.Member)) {
    // Nothing goes to the modem before the main stage's files are sure to fit as well: a full
    // private directory found after the boot code is flashed would leave the modem half done.
    if (stage.Boot && Form.Ctx.Trailer.MainLength >= 1) ReserveMainStageSpace(Form.Session);
    Form.Ctx.Step = stage.EnterFlashMode;
  } else {
    Result.IntegrityFailure = Form.Ctx.IntegrityFailureCode;
    Form.Ctx.Step = FlashStep::EndOfRun;
  }
  TimerOn();
}

bool FlashSequencer::EnterFlashModeKeepingErrors() {
  GuardedOutcome entry = EnterFlashMode(Form.Session);
  Tell("flash mode", entry.Done ? "entered" : "not entered", entry.CaughtError);
  if (!entry.CaughtError.empty()) Result.CaughtErrors.push_back(std::move(entry.CaughtError));
  return entry.Done;
}

void FlashSequencer::DeleteHexFile() { RemoveTempFile(Form.Ctx.HexTempName); }

void FlashSequencer::EnterStageFlashMode(const FlashStage& stage) {
  FlashContext& ctx = Form.Ctx;
  StageRecord& record = Result.Stage(stage.Boot);
  TimerOff();
  Form.AskBeforeClosing = true;
  if (stage.ReadsSelectionAgain) {
    DisableRunControls();
    SelectPortFromCheckBoxes();
  }
  Form.ApdComPort1.SetBaud(ComPort::DefaultBaud);
  bool readyForUpload = false;
  if (!EnterFlashModeKeepingErrors()) {
    if (stage.DeletesHexWithoutFlashMode) DeleteHexFile();
    ctx.Step = FlashStep::EndOfRun;
  } else if (record.FlashModeEntered = true; !Told("model", stage.CheckModel(Form.Session), "fits", "differs")) {
    record.ModelRefused = true;
    DeleteHexFile();
    if (stage.Boot) {
      // The boot code is not for this modem: let its own code start again and go on with the main code.
      Delay(Form.Session, BootRestartPauseMs);
      record.StartCodeAsked = true;
      SendText(Form.Session, CmdStartCode);
      Delay(Form.Session, BootRestartWaitMs);
    }
    ctx.Step = stage.AfterModelRefused;
  } else {
    HexUploadAnswer heard = HexUploadAnswer::None;
    const bool ready = StartHexProgramming(Form.Session, &heard);
    Tell("programming", ready ? "ready" : "not ready");
    record.ProgrammingStarted = heard == HexUploadAnswer::ProgHex;
    // Only a refusal leaves the loader's code alone for sure: one that answered late may be erasing.
    record.ProgrammingUnanswered = heard == HexUploadAnswer::None;
    if (ready) {
      // Watched for from "Prog HEX" on: a loader that gives up before the upload starts says so
      // only once, and a trigger added later would never see it.
      GaveUpHeard = false;
      GaveUpTrigger = Form.ApdComPort1.AddDataTrigger(AnsLoaderGaveUp, true);
      ctx.Step = stage.Upload;
      readyForUpload = true;
    } else {
      ctx.Step = FlashStep::EndOfRun;
    }
  }
  TimerOn();
  if (readyForUpload) ShowUploadProgress();
}

void FlashSequencer::StartUpload(const FlashStage& stage) {
  FlashContext& ctx = Form.Ctx;
  StageRecord& record = Result.Stage(stage.Boot);
  TimerOff();
  ctx.UploadPhase = static_cast<std::uint8_t>(stage.UploadPhase);
  if (ctx.DebugMode) Form.Log(stage.FlashingLine);
  if (ctx.DebugMode) StartUploadEcho(Form.Session);
  Form.Gauge1.SetMaxValue(ctx.HexSize);
  Pace.Reset();
  Form.Gauge1.SetCaption(GaugeCaption(ctx.UploadPhase, 0, std::nullopt));
  Delay(Form.Session, UploadSettleMs);
  record.FileBytes = static_cast<std::uint64_t>(std::max<std::int64_t>(0, ctx.HexSize));
  Form.ApdProtocol1.ProtocolType = ProtocolKind::Ascii;
  Form.ApdProtocol1.FileMask = MapTempName(ctx.HexTempName);
  ProgrammedTrigger = Form.ApdComPort1.AddDataTrigger(AnsProgrammed, true);
  PromptTrigger = Form.ApdComPort1.AddDataTrigger(AnsLoaderPrompt, true);
  Form.ApdProtocol1.StartTransmit();
  // In both modes a loader that gave up takes no more records: the transfer must not go on, or
  // its records would land at the loader's prompt.
  if (GaveUpHeard) {
    record.LoaderGaveUp = true;
    Form.ApdProtocol1.CancelTransmit();
  }
  // The timer stays off: the transfer's finish event moves the sequencer on.
}

StageRecord& FlashSequencer::UploadRecord() { return Result.Stage(Form.Ctx.UploadPhase == 1); }

void FlashSequencer::ApdProtocol1ProtocolStatus(std::size_t blockLength) {
  Guarded([this, blockLength] {
    Form.Gauge1.AddProgress(static_cast<std::int64_t>(blockLength));
    ShowGaugeCaption();
  });
}

void FlashSequencer::ShowGaugeCaption() {
  Gauge& gauge = Form.Gauge1;
  const std::int64_t progress = gauge.Progress();
  const std::int64_t maximum = gauge.MaxValue();
  // The transfer's own figure of what the port still holds: asking the port costs a system call.
  const auto held = static_cast<std::int64_t>(Form.ApdProtocol1.OutputHeldAsLastSeen());
  const std::int64_t atLine = progress > held ? progress - held : 0;
  const std::int64_t now = Form.Loop.NowMs();
  Pace.SetBaud(Form.ApdComPort1.Baud());
  Pace.Note(atLine, now);
  const std::int64_t percent = maximum > 0 ? progress * 100 / maximum : 0;
  gauge.SetCaption(GaugeCaption(Form.Ctx.UploadPhase, percent,
                                progress < maximum ? Pace.SecondsLeft(maximum, atLine, now) : std::nullopt));
}

void FlashSequencer::RemoveUploadTriggers() {
  FlashContext& ctx = Form.Ctx;
  if (ctx.DebugMode && ctx.DataTrigger != 0) Form.ApdComPort1.RemoveTrigger(ctx.DataTrigger);
  ctx.DataTrigger = 0;
  for (std::uint16_t* trigger : {&GaveUpTrigger, &ProgrammedTrigger, &PromptTrigger}) {
    if (*trigger != 0) Form.ApdComPort1.RemoveTrigger(*trigger);
    *trigger = 0;
  }
}

void FlashSequencer::ApdComPort1TriggerData(std::uint16_t handle) {
  if (handle == 0) return;
  AsciiProtocol& transfer = Form.ApdProtocol1;
  // The success report while the port still says it holds some of the file (its count lags the
  // line; a pty's, waited out for the file's line time, tells nothing): the loader has it all.
  if (handle == ProgrammedTrigger) {
    transfer.FarEndAnswered();
    return;
  }
  if (handle == PromptTrigger) {
    // The prompt with no report before it, while the file is still going out: the loader
    // started afresh and reads the rest as commands, so nothing of this upload took.
    if (!transfer.InProgress()) return;
    UploadRecord().LoaderRestarted = true;
    transfer.CancelTransmit();
    return;
  }
  if (handle != GaveUpTrigger) return;
  GaveUpHeard = true;
  if (transfer.WaitingOutLineTime()) {
    transfer.FarEndAnswered();
    return;
  }
  // Until the last byte has left the port the loader's give-up ends the transfer: it has stopped
  // listening and the rest would go to its command prompt. After that it is the loader's ordinary
  // report on the upload.
  if (transfer.InProgress()) {
    UploadRecord().LoaderGaveUp = true;
    transfer.CancelTransmit();
  }
}

void FlashSequencer::ApdProtocol1ProtocolFinish(int /*errorCode*/) {
  Guarded([this] {
    FlashContext& ctx = Form.Ctx;
    RemoveUploadTriggers();
    StageRecord& record = UploadRecord();
    record.UploadEnded = true;
    record.BytesHanded = Form.ApdProtocol1.BytesHanded();
    record.BytesDrained = Form.ApdProtocol1.BytesDrained();
    // A failed transfer ends with its error event and then this one; the error handler has logged
    // the failure, and calling the same upload a success right after would be a lie. So would a
    // file that did not leave the port whole.
    const bool whole = record.WholeFileAccepted();
    Tell("upload", whole ? "sent" : "failed");
    if (whole) Form.Log(msgUploadSent);
    ctx.Step = StageOf(ctx.UploadPhase == 1 ? PayloadMember::Boot : PayloadMember::Main).Verdict;
    TimerOn();
    Form.Button1.SetEnabled(true);
  });
}

void FlashSequencer::ApdProtocol1ProtocolError(int /*errorCode*/) {
  Guarded([this] {
    FlashContext& ctx = Form.Ctx;
    UploadRecord().UploadFailed = true;
    RemoveUploadTriggers();
    Form.Log(msgUploadFailed);
    ctx.Step = StageOf(ctx.UploadPhase == 1 ? PayloadMember::Boot : PayloadMember::Main).Verdict;
    TimerOn();
  });
}

void FlashSequencer::LogVerdict(StageRecord& record) {
  // Heard during the upload, the verdict is taken as it was; the debug echo may have taken its
  // text from the buffer since.
  const auto verdict = GaveUpHeard ? UploadVerdictAnswer::NoRxData
                                   : WaitForAnswer<UploadVerdictAnswer>(Form.Session, AnsUploadVerdict, AnswerTicks);
  GaveUpHeard = false;
  record.VerdictRead = true;
  record.Verdict = verdict;
  Tell("verdict", verdict == UploadVerdictAnswer::Successful ? "Program was successful"
                  : verdict == UploadVerdictAnswer::NoRxData ? "No RX data timeout"
                                                              : "nothing");
  if (verdict == UploadVerdictAnswer::NoRxData) {
    Form.Log(msgProgrammingFailed);
  } else {
    // Silence counts as success: the boot loader does not always report.
    Form.Log(msgCheckingIntegrity);
  }
}

void FlashSequencer::ReadVerdict(const FlashStage& stage) {
  FlashContext& ctx = Form.Ctx;
  StageRecord& record = Result.Stage(stage.Boot);
  TimerOff();
  LogVerdict(record);
  Delay(Form.Session, stage.VerdictPause);
  record.StartCodeAsked = true;
  // A failure report that came after the wait is read before "ATGM" goes out, or the start's
  // answer would be matched past it.
  bool lateFailure = false;
  const StartCodeAnswer heard =
      StartModemCode(Form.Session, record.Verdict == UploadVerdictAnswer::None ? &lateFailure : nullptr);
  if (lateFailure) {
    record.Verdict = UploadVerdictAnswer::NoRxData;
    record.VerdictLate = true;
    Tell("late verdict", "No RX data timeout");
  }
  record.StartCode = heard;
  Tell("start code", StartCodeHeard(heard));
  ctx.BootCodeAlive = BootLoaderAnswered(heard);
  if (!stage.StartDecides) {
    ctx.Step = FlashStep::Finish;
  } else {
    Delay(Form.Session, BootAfterStartMs);
    if (ctx.BootCodeAlive) {
      ctx.Step = FlashStep::BetweenStages;
    } else {
      ctx.Step = FlashStep::Failure;
      DeleteHexFile();
    }
  }
  TimerOn();
}

void FlashSequencer::BetweenStages() {
  FlashContext& ctx = Form.Ctx;
  TimerOff();
  DeleteHexFile();
  ctx.Step = ctx.Trailer.MainLength >= 1 ? FlashStep::CutOutMain : FlashStep::EndOfRun;
  Form.Gauge1.SetProgress(0);
  Form.Gauge1.SetCaption("");
  TimerOn();
}

void FlashSequencer::Finish() {
  FlashContext& ctx = Form.Ctx;
  TimerOff();
  DeleteHexFile();
  if (ctx.DebugMode) Form.Log(msgRewritingNvram);
  Form.Log(msgResettingModem);
  // Handed over is not yet sent: a line that fails during the modem's reset pause cut the command.
  GuardedOutcome reset = ResetModem(Form.Session, &Result.ResetHanded);
  NoteLine();
  Tell("reset", Result.ResetSent() ? "sent" : Result.ResetHanded ? "not known" : "not sent", reset.CaughtError);
  if (!reset.CaughtError.empty()) Result.CaughtErrors.push_back(std::move(reset.CaughtError));
  ctx.Step = FlashStep::EndOfRun;
  TimerOn();
}

void FlashSequencer::Failure() {
  TimerOff();
  if (Form.Ctx.DebugMode) Form.Log(msgFailure);
  Form.Ctx.Step = FlashStep::EndOfRun;
  TimerOn();
}

void FlashSequencer::EndOfRun() {
  TimerOff();
  NoteLine();
  Form.AskBeforeClosing = false;
  Form.ApdComPort1.SetOpen(false);
  Form.ApdComPort1.ReleaseClaims();
  Form.Button4.SetEnabled(true);
  Form.Button1.SetEnabled(true);
  Form.Label9.SetVisible(false);
  Form.Gauge1.SetVisible(false);
  Form.Gauge1.SetProgress(0);
  Form.Gauge1.SetCaption("");
  Form.Log(msgComplete);
  if (Result.FlashStarted) Result.RunEnded = true;
  // Whichever way the run came here, a window left open keeps no firmware file.
  ReleaseRun();
  // The end of a flash run or of a search that found nothing; a search that found modems went
  // through step 20, which the next click of "&FLASH!" leaves.
  if (Result.FlashStarted || Result.NoModemFound) {
    SetState(RunState::Ended);
    if (OnRunEnded) OnRunEnded();
    // No box has said what became of the modem; the log's "Complete." alone says a good flash.
    if (!Form.Closed() && Form.Front.ShowsVerdicts()) {
      const RunReport report = Report(RunEnding::Normal, {}, {}, TextLanguage());
      if (!report.Flashed) Form.Front.ShowVerdict(VerdictSentence(report));
    }
  }
}

void FlashSequencer::StartOver() { SetState(RunState::Searching); }

void FlashSequencer::ReleaseRun() {
  Form.AskBeforeClosing = false;
  ::ReleaseRun(Form);
}

void FlashSequencer::StopFlash() {
  TimerOff();
  if (!Result.StopRequested && Current != RunState::Ended) {
    Result.StopRequested = RunMoment{Running.value_or(Form.Ctx.Step), Form.Loop.NowMs(), {}};
  }
  NoteLine();
  if (Form.ApdProtocol1.InProgress()) {
    // The transfer ends with the port; how far it got is part of what the modem holds.
    StageRecord& record = UploadRecord();
    record.BytesHanded = Form.ApdProtocol1.BytesHanded();
    record.BytesDrained = Form.ApdProtocol1.BytesDrained();
  }
  Form.Session.StopRequested = true;
  ReleaseRun();
  SetState(RunState::Ended);
}

void FlashSequencer::EndRunAfterError() {
  // The box has said what happened (or the user chose no firmware file); the window is left as
  // step 99 leaves it, without a word more, so the user can start again.
  TimerOff();
  if (Form.Closed()) return;
  Form.DestroySearchPopup();
  ReleaseRun();
  DisableRunControls();
  Form.Button4.SetEnabled(true);
  Form.Button1.SetEnabled(true);
  Form.Label9.SetVisible(false);
  Form.Gauge1.SetVisible(false);
  Form.Gauge1.SetProgress(0);
  Form.Gauge1.SetCaption("");
  Form.Ctx.Step = FlashStep::EndOfRun;
  SetState(RunState::Ended);
  if (OnRunEnded) OnRunEnded();
}
