#include "app/flash_sequencer.h"

#include "modem/command_exchange.h"
#include "modem/debug_echo.h"
#include "modem/flash_mode.h"
#include "modem/modem_commands.h"
#include "modem/port_probe.h"
#include "modem/timing.h"
#include "app/reject_modem.h"
#include "app/run_release.h"
#include "payload/command_line.h"
#include "payload/payload_extraction.h"
#include "payload/payload_presence.h"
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
  } catch (const std::exception& error) {
    // Off before the box: a modal box lets the loop run, and a live heartbeat would run the
    // failed step again and again, each time with a box of its own.
    TimerOff();
    Form.Loop.ShowError(error);
    EndRunAfterError();
  }
}

void FlashSequencer::Timer1Timer() {
  Guarded([this] { RunStep(); });
}

void FlashSequencer::RunStep() {
  const FlashStep step = Form.Ctx.Step;
  if (Running != step) {
    Running = step;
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
    case FlashStep::CutOutBoot: CutOutArchive(PayloadMember::Boot); break;
    case FlashStep::CutOutMain: CutOutArchive(PayloadMember::Main); break;
    case FlashStep::ExpandBoot: ExpandArchive(PayloadMember::Boot); break;
    case FlashStep::ExpandMain: ExpandArchive(PayloadMember::Main); break;
    case FlashStep::EnterBootFlashMode: EnterBootFlashMode(); break;
    case FlashStep::UploadBoot: StartUpload(1); break;
    case FlashStep::BootVerdict: BootVerdict(); break;
    case FlashStep::BetweenStages: BetweenStages(); break;
    case FlashStep::EnterMainFlashMode: EnterMainFlashMode(); break;
    case FlashStep::UploadMain: StartUpload(2); break;
    case FlashStep::MainVerdict: MainVerdict(); break;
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
  DeleteTempFiles();
  Result = {};
  Current = RunState::Searching;
  ReadCommandLine(ctx);
  if (!FirmwareAtHand()) return;
  ReadTrailerBytes(ctx);
  ParsePayloadTrailer(ctx);
  ApplyTrailerSettings(ctx);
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
      case FirmwareOffer::NotOffered: throw ENoFirmware(text);
      case FirmwareOffer::Cancelled:
        Tell("firmware file", "none chosen");
        // Idle as after a failed run: "&Start Over" offers the file again.
        EndRunAfterError();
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
  ctx.Step = StepAfterProbe(port);
  TimerOn();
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
  Current = RunState::AwaitingFlash;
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
  Current = RunState::Flashing;
  if (!ctx.Ports(ctx.SelectedPort).CodeDamaged) {
    CheckCountry(Form.Session);
    Tell("country", ctx.CountryMismatch ? "refused" : "accepted");
    if (ctx.CountryMismatch) {
      Result.Refused = true;
      RejectModemAndClose(Form);
      return;
    }
  }
  const PayloadTrailer& trailer = ctx.Trailer;
  const bool flashBoot = trailer.BootLength >= 1 && (!trailer.BootModel.empty() || trailer.IgnoreModel);
  ctx.Step = flashBoot ? FlashStep::CutOutBoot : FlashStep::CutOutMain;
  TimerOn();
}

void FlashSequencer::CutOutArchive(PayloadMember member) {
  TimerOff();
  const bool boot = member == PayloadMember::Boot;
  if (ExtractPayloadMember(Form.Session, member)) {
    Form.Ctx.Step = boot ? FlashStep::ExpandBoot : FlashStep::ExpandMain;
  } else {
    Form.Ctx.Step = FlashStep::EndOfRun;
  }
  TimerOn();
}

void FlashSequencer::ExpandArchive(PayloadMember member) {
  TimerOff();
  const bool boot = member == PayloadMember::Boot;
  if (ExpandPayloadMember(Form.Session, member)) {
    Form.Ctx.Step = boot ? FlashStep::EnterBootFlashMode : FlashStep::EnterMainFlashMode;
  } else {
    Form.Ctx.Step = FlashStep::EndOfRun;
  }
  TimerOn();
}

bool FlashSequencer::EnterFlashModeKeepingErrors() {
  GuardedOutcome entry = EnterFlashMode(Form.Session);
  Tell("flash mode", entry.Done ? "entered" : "not entered", entry.CaughtError);
  if (!entry.CaughtError.empty()) Result.CaughtErrors.push_back(std::move(entry.CaughtError));
  if (entry.Done) Result.EnteredBootLoader = true;
  return entry.Done;
}

void FlashSequencer::NoteStartCode(StartCodeAnswer answer) {
  Result.StartCodeStage = Form.Ctx.UploadPhase;
  Result.LastStartCode = answer;
}

void FlashSequencer::DeleteHexFile() { RemoveTempFile(Form.Ctx.HexTempName); }

void FlashSequencer::EnterBootFlashMode() {
  FlashContext& ctx = Form.Ctx;
  TimerOff();
  Form.AskBeforeClosing = true;
  Form.ApdComPort1.SetBaud(ComPort::DefaultBaud);
  bool readyForUpload = false;
  if (!EnterFlashModeKeepingErrors()) {
    DeleteHexFile();
    ctx.Step = FlashStep::EndOfRun;
  } else if (!Told("model", CheckBootModel(Form.Session), "fits", "differs")) {
    // The boot code is not for this modem: let its own code start again and go on with the main code.
    DeleteHexFile();
    Delay(Form.Loop, BootRestartPauseMs);
    SendText(Form.ApdComPort1, CmdStartCode);
    Delay(Form.Loop, BootRestartWaitMs);
    ctx.Step = FlashStep::BetweenStages;
  } else if (!Told("programming", StartHexProgramming(Form.Session), "ready", "not ready")) {
    ctx.Step = FlashStep::EndOfRun;
  } else {
    ctx.Step = FlashStep::UploadBoot;
    readyForUpload = true;
  }
  TimerOn();
  if (readyForUpload) ShowUploadProgress();
}

void FlashSequencer::EnterMainFlashMode() {
  FlashContext& ctx = Form.Ctx;
  TimerOff();
  Form.AskBeforeClosing = true;
  DisableRunControls();
  SelectPortFromCheckBoxes();
  Form.ApdComPort1.SetBaud(ComPort::DefaultBaud);
  bool readyForUpload = false;
  if (!EnterFlashModeKeepingErrors()) {
    ctx.Step = FlashStep::EndOfRun;
  } else if (!Told("model", CheckMainModel(Form.Session), "fits", "differs")) {
    DeleteHexFile();
    ctx.Step = FlashStep::EndOfRun;
  } else if (!Told("programming", StartHexProgramming(Form.Session), "ready", "not ready")) {
    ctx.Step = FlashStep::EndOfRun;
  } else {
    ctx.Step = FlashStep::UploadMain;
    readyForUpload = true;
  }
  TimerOn();
  if (readyForUpload) ShowUploadProgress();
}

void FlashSequencer::StartUpload(int phase) {
  FlashContext& ctx = Form.Ctx;
  TimerOff();
  ctx.UploadPhase = static_cast<std::uint8_t>(phase);
  if (ctx.DebugMode) Form.Log(phase == 1 ? msgFlashingBoot : msgFlashingMain);
  if (ctx.DebugMode) StartUploadEcho(Form.Session);
  // In both modes: a loader that gave up takes no more records, so the transfer must stop.
  GaveUpHeard = false;
  GaveUpTrigger = Form.ApdComPort1.AddDataTrigger(AnsLoaderGaveUp, true);
  Form.Gauge1.SetMaxValue(ctx.HexSize);
  Delay(Form.Loop, UploadSettleMs);
  ++Result.UploadsExpected;
  UploadFailed = false;
  Form.ApdProtocol1.ProtocolType = ProtocolKind::Ascii;
  Form.ApdProtocol1.FileMask = MapTempName(ctx.HexTempName);
  Form.ApdProtocol1.StartTransmit();
  // The timer stays off: the transfer's finish event moves the sequencer on.
}

void FlashSequencer::ApdProtocol1ProtocolStatus(std::size_t blockLength) {
  Guarded([this, blockLength] { Form.Gauge1.AddProgress(static_cast<std::int64_t>(blockLength)); });
}

void FlashSequencer::RemoveUploadTriggers() {
  FlashContext& ctx = Form.Ctx;
  if (ctx.DebugMode && ctx.DataTrigger != 0) Form.ApdComPort1.RemoveTrigger(ctx.DataTrigger);
  ctx.DataTrigger = 0;
  if (GaveUpTrigger != 0) Form.ApdComPort1.RemoveTrigger(GaveUpTrigger);
  GaveUpTrigger = 0;
}

void FlashSequencer::ApdComPort1TriggerData(std::uint16_t handle) {
  if (handle == 0 || handle != GaveUpTrigger) return;
  GaveUpHeard = true;
  // With every byte handed over the verdict is the loader's ordinary report on the upload; before
  // that, the loader has stopped listening and the rest would go to its command prompt.
  if (Form.ApdProtocol1.InProgress() && Form.Gauge1.Progress() < Form.Ctx.HexSize) {
    Result.LoaderGaveUp = true;
    Form.ApdProtocol1.CancelTransmit();
  }
}

void FlashSequencer::ApdProtocol1ProtocolFinish(int /*errorCode*/) {
  Guarded([this] {
    FlashContext& ctx = Form.Ctx;
    RemoveUploadTriggers();
    // A failed transfer ends with its error event and then this one; the error handler has logged
    // the failure, and calling the same upload a success right after would be a lie.
    Tell("upload", UploadFailed ? "failed" : "sent");
    if (!UploadFailed) {
      Form.Log(msgUploadSent);
      ++Result.UploadsSent;
    }
    ctx.Step = ctx.UploadPhase == 1 ? FlashStep::BootVerdict : FlashStep::MainVerdict;
    TimerOn();
    Form.Button1.SetEnabled(true);
  });
}

void FlashSequencer::ApdProtocol1ProtocolError(int /*errorCode*/) {
  Guarded([this] {
    FlashContext& ctx = Form.Ctx;
    UploadFailed = true;
    RemoveUploadTriggers();
    Form.Log(msgUploadFailed);
    ctx.Step = ctx.UploadPhase == 1 ? FlashStep::BootVerdict : FlashStep::MainVerdict;
    TimerOn();
  });
}

void FlashSequencer::LogVerdict() {
  // Heard during the upload, the verdict is taken as it was; the debug echo may have taken its
  // text from the buffer since.
  const auto verdict = GaveUpHeard ? UploadVerdictAnswer::NoRxData
                                   : WaitForAnswer<UploadVerdictAnswer>(Form.Session, AnsUploadVerdict, AnswerTicks);
  GaveUpHeard = false;
  Tell("verdict", verdict == UploadVerdictAnswer::Successful ? "Program was successful"
                  : verdict == UploadVerdictAnswer::NoRxData ? "No RX data timeout"
                                                              : "nothing");
  if (verdict == UploadVerdictAnswer::NoRxData) {
    Result.ProgrammingFailed = true;
    Form.Log(msgProgrammingFailed);
  } else {
    // Silence counts as success: the boot loader does not always report.
    Form.Log(msgCheckingIntegrity);
  }
}

void FlashSequencer::BootVerdict() {
  FlashContext& ctx = Form.Ctx;
  TimerOff();
  LogVerdict();
  Delay(Form.Loop, BootVerdictPauseMs);
  const StartCodeAnswer heard = StartModemCode(Form.Session);
  Tell("start code", StartCodeHeard(heard));
  NoteStartCode(heard);
  ctx.BootCodeAlive = BootLoaderAnswered(heard);
  Delay(Form.Loop, BootAfterStartMs);
  if (ctx.BootCodeAlive) {
    ctx.Step = FlashStep::BetweenStages;
  } else {
    ctx.Step = FlashStep::Failure;
    DeleteHexFile();
  }
  TimerOn();
}

void FlashSequencer::BetweenStages() {
  FlashContext& ctx = Form.Ctx;
  TimerOff();
  DeleteHexFile();
  ctx.Step = ctx.Trailer.MainLength >= 1 ? FlashStep::CutOutMain : FlashStep::EndOfRun;
  Form.Gauge1.SetProgress(0);
  TimerOn();
}

void FlashSequencer::MainVerdict() {
  FlashContext& ctx = Form.Ctx;
  TimerOff();
  LogVerdict();
  Delay(Form.Loop, MainVerdictPauseMs);
  const StartCodeAnswer heard = StartModemCode(Form.Session);
  Tell("start code", StartCodeHeard(heard));
  NoteStartCode(heard);
  ctx.BootCodeAlive = BootLoaderAnswered(heard);
  ctx.Step = FlashStep::Finish;
  TimerOn();
}

void FlashSequencer::Finish() {
  FlashContext& ctx = Form.Ctx;
  TimerOff();
  DeleteHexFile();
  if (ctx.DebugMode) Form.Log(msgRewritingNvram);
  Form.Log(msgResettingModem);
  GuardedOutcome reset = ResetModem(Form.Session);
  Tell("reset", reset.Done ? "sent" : "not sent", reset.CaughtError);
  if (!reset.CaughtError.empty()) Result.CaughtErrors.push_back(std::move(reset.CaughtError));
  Result.ReachedReset = true;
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
  Form.AskBeforeClosing = false;
  Form.ApdComPort1.SetOpen(false);
  Form.Button4.SetEnabled(true);
  Form.Button1.SetEnabled(true);
  Form.Label9.SetVisible(false);
  Form.Gauge1.SetVisible(false);
  Form.Gauge1.SetProgress(0);
  Form.Log(msgComplete);
  if (Result.FlashStarted) Result.RunEnded = true;
  // Whichever way the run came here, a window left open keeps no firmware file.
  ReleaseRun();
  // The end of a flash run or of a search that found nothing; a search that found modems went
  // through step 20, which the next click of "&FLASH!" leaves.
  if (Result.FlashStarted || Result.NoModemFound) {
    Current = RunState::Ended;
    if (OnRunEnded) OnRunEnded();
  }
}

void FlashSequencer::StartOver() { Current = RunState::Searching; }

void FlashSequencer::ReleaseRun() {
  Form.AskBeforeClosing = false;
  ::ReleaseRun(Form);
}

void FlashSequencer::StopFlash() {
  TimerOff();
  ReleaseRun();
  Current = RunState::Ended;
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
  Form.Ctx.Step = FlashStep::EndOfRun;
  Current = RunState::Ended;
  if (OnRunEnded) OnRunEnded();
}
