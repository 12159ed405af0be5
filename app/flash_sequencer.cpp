#include "app/flash_sequencer.h"

#include "modem/command_exchange.h"
#include "modem/flash_mode.h"
#include "modem/modem_commands.h"
#include "modem/port_probe.h"
#include "modem/timing.h"
#include "payload/command_line.h"
#include "payload/payload_extraction.h"
#include "payload/reject_modem.h"
#include "payload/temp_files.h"
#include "payload/temp_names.h"
#include "payload/trailer_apply.h"
#include "payload/trailer_bytes.h"
#include "payload/trailer_codec.h"
#include "payload/trailer_dump.h"
#include "ui/flash1.h"

FlashSequencer::FlashSequencer(TForm1& form) : Form(form) {}

void FlashSequencer::TimerOn() { Form.Timer1.SetEnabled(true); }
void FlashSequencer::TimerOff() { Form.Timer1.SetEnabled(false); }

void FlashSequencer::Timer1Timer() {
  switch (Form.Ctx.Step) {
    case 0: StartUp(); break;
    case 1: case 2: case 3: case 4: Probe(Form.Ctx.Step); break;
    case 5: Evaluate(); break;
    case 20: WaitForUser(); break;
    case 21: StartFlashRun(); break;
    case 22: case 52: CutOutArchive(); break;
    case 24: case 54: ExpandArchive(); break;
    case 25: EnterBootFlashMode(); break;
    case 30: StartUpload(1); break;
    case 40: BootVerdict(); break;
    case 50: BetweenStages(); break;
    case 55: EnterMainFlashMode(); break;
    case 60: StartUpload(2); break;
    case 70: MainVerdict(); break;
    case 90: Finish(); break;
    case 95: Failure(); break;
    case 99: EndOfRun(); break;
    default: break;  // no handler: the tick does nothing
  }
}

// ---- Detection phase -------------------------------------------------------------------------

void FlashSequencer::StartUp() {
  FlashContext& ctx = Form.Ctx;
  DeleteTempFiles();
  TimerOff();
  Result = {};
  ReadCommandLine(ctx);
  ReadTrailerBytes(ctx);
  ParsePayloadTrailer(ctx);
  ApplyPayloadTrailer(Form);
  Form.Log(ctx.ProductName + Form.Msg(msgUtilityInitialized));
  if (ctx.DebugMode) ShowTrailerDump(Form);
  Delay(Form.Loop, StartUpSettleMs);
  DeleteTempFiles();
  Form.CreateSearchPopup();
  ctx.Step = 1;
  TimerOn();
}

void FlashSequencer::Probe(int port) {
  TimerOff();
  ProbeComPort(Form, port);  // sets the next step and switches the timer on itself
}

void FlashSequencer::Evaluate() {
  FlashContext& ctx = Form.Ctx;
  TimerOff();
  if (ctx.DebugMode) Form.Log(Form.Msg(msgDebugActive));
  if (ctx.ModemCount > 0) {
    Form.Button4.SetEnabled(true);
    Form.UpdateFlashButton();
    ctx.Step = 20;
    EnableFlashableCheckBoxes();
    Form.Log(Form.Msg(ctx.ModemCount == 1 ? msgPressFlash : msgEnsureSelected));
  } else {
    Result.NoModemFound = true;
    Form.Log(Form.Msg(msgNoModemsToFlash));
    Form.Log(Form.Msg(msgEnsureInstalled));
    Form.DestroySearchPopup();
    ctx.Step = 99;
  }
  TimerOn();
}

void FlashSequencer::WaitForUser() {
  Form.DestroySearchPopup();
  TimerOff();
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
    ctx.Step = 20;
    return;
  }
  Result.FlashStarted = true;
  if (!ctx.Ports(ctx.SelectedPort).CodeDamaged) {
    CheckCountry(Form);
    if (ctx.CountryMismatch) {
      Result.Refused = true;
      RejectModemAndClose(Form);
      return;
    }
  }
  const PayloadTrailer& trailer = ctx.Trailer;
  const bool flashBoot = trailer.BootLength >= 1 && (!trailer.BootModel.empty() || trailer.IgnoreModel);
  ctx.Step = flashBoot ? 22 : 52;
  TimerOn();
}

void FlashSequencer::CutOutArchive() {
  TimerOff();
  ExtractPayloadMember(Form, Form.Ctx.Step == 22 ? PayloadMember::Boot : PayloadMember::Main);
  TimerOn();
}

void FlashSequencer::ExpandArchive() {
  TimerOff();
  ExpandPayloadMember(Form, Form.Ctx.Step == 24 ? PayloadMember::Boot : PayloadMember::Main);
  TimerOn();
}

void FlashSequencer::DeleteHexFile() { RemoveTempFile(Form.Ctx.HexTempName); }

void FlashSequencer::EnterBootFlashMode() {
  FlashContext& ctx = Form.Ctx;
  TimerOff();
  Form.ApdComPort1.SetBaud(ComPort::DefaultBaud);
  bool readyForUpload = false;
  if (!EnterFlashMode(Form)) {
    DeleteHexFile();
    ctx.Step = 99;
  } else if (!CheckBootModel(Form)) {
    // The boot code is not for this modem: let its own code start again and go on with the main code.
    DeleteHexFile();
    Delay(Form.Loop, BootRestartPauseMs);
    SendText(Form.ApdComPort1, CmdStartCode);
    Delay(Form.Loop, BootRestartWaitMs);
    ctx.Step = 50;
  } else if (!StartHexProgramming(Form)) {
    ctx.Step = 99;
  } else {
    ctx.Step = 30;
    readyForUpload = true;
  }
  TimerOn();
  if (readyForUpload) ShowUploadProgress();
}

void FlashSequencer::EnterMainFlashMode() {
  FlashContext& ctx = Form.Ctx;
  TimerOff();
  DisableRunControls();
  SelectPortFromCheckBoxes();
  Form.ApdComPort1.SetBaud(ComPort::DefaultBaud);
  bool readyForUpload = false;
  if (!EnterFlashMode(Form)) {
    ctx.Step = 99;
  } else if (!CheckMainModel(Form)) {
    DeleteHexFile();
    ctx.Step = 99;
  } else if (!StartHexProgramming(Form)) {
    ctx.Step = 99;
  } else {
    ctx.Step = 60;
    readyForUpload = true;
  }
  TimerOn();
  if (readyForUpload) ShowUploadProgress();
}

void FlashSequencer::StartUpload(int phase) {
  FlashContext& ctx = Form.Ctx;
  TimerOff();
  ctx.UploadPhase = static_cast<std::uint8_t>(phase);
  if (ctx.DebugMode) Form.Log(Form.Msg(phase == 1 ? msgFlashingBoot : msgFlashingMain));
  if (ctx.DebugMode) ctx.DataTrigger = Form.ApdComPort1.AddDataTrigger("\r", false);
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
  Form.Gauge1.AddProgress(static_cast<std::int64_t>(blockLength));
}

void FlashSequencer::ApdProtocol1ProtocolFinish(int /*errorCode*/) {
  FlashContext& ctx = Form.Ctx;
  if (ctx.DebugMode) Form.ApdComPort1.RemoveTrigger(ctx.DataTrigger);
  // A failed transfer ends with its error event and then this one; the error handler has logged
  // the failure, and calling the same upload a success right after would be a lie.
  if (!UploadFailed) {
    Form.Log(Form.Msg(msgUploadSent));
    ++Result.UploadsSent;
  }
  ctx.Step = ctx.UploadPhase == 1 ? 40 : 70;
  TimerOn();
  Form.Button1.SetEnabled(true);
}

void FlashSequencer::ApdProtocol1ProtocolError(int /*errorCode*/) {
  FlashContext& ctx = Form.Ctx;
  UploadFailed = true;
  if (ctx.DebugMode) Form.ApdComPort1.RemoveTrigger(ctx.DataTrigger);
  Form.Log(Form.Msg(msgUploadFailed));
  ctx.Step = ctx.UploadPhase == 1 ? 40 : 70;
  TimerOn();
}

void FlashSequencer::LogVerdict() {
  const int verdict = WaitForResponseSet(Form, AnsUploadVerdict, AnswerTicks);
  if (verdict == VerdictNoRxData) {
    Result.ProgrammingFailed = true;
    Form.Log(Form.Msg(msgProgrammingFailed));
  } else {
    // Silence counts as success: the boot loader does not always report.
    Form.Log(Form.Msg(msgCheckingIntegrity));
  }
}

void FlashSequencer::BootVerdict() {
  FlashContext& ctx = Form.Ctx;
  TimerOff();
  LogVerdict();
  Delay(Form.Loop, BootVerdictPauseMs);
  StartModemCode(Form);
  Delay(Form.Loop, BootAfterStartMs);
  if (ctx.BootCodeAlive) {
    ctx.Step = 50;
  } else {
    ctx.Step = 95;
    DeleteHexFile();
  }
  TimerOn();
}

void FlashSequencer::BetweenStages() {
  FlashContext& ctx = Form.Ctx;
  TimerOff();
  DeleteHexFile();
  ctx.Step = ctx.Trailer.MainLength >= 1 ? 52 : 99;
  Form.Gauge1.SetProgress(0);
  TimerOn();
}

void FlashSequencer::MainVerdict() {
  FlashContext& ctx = Form.Ctx;
  TimerOff();
  LogVerdict();
  Delay(Form.Loop, MainVerdictPauseMs);
  StartModemCode(Form);
  ctx.Step = 90;
  TimerOn();
}

void FlashSequencer::Finish() {
  FlashContext& ctx = Form.Ctx;
  TimerOff();
  DeleteHexFile();
  if (ctx.DebugMode) Form.Log(Form.Msg(msgRewritingNvram));
  Form.Log(Form.Msg(msgResettingModem));
  ResetModem(Form);
  Result.ReachedReset = true;
  ctx.Step = 99;
  TimerOn();
}

void FlashSequencer::Failure() {
  TimerOff();
  if (Form.Ctx.DebugMode) Form.Log(Form.Msg(msgFailure));
  Form.Ctx.Step = 99;
  TimerOn();
}

void FlashSequencer::EndOfRun() {
  Form.ApdComPort1.SetOpen(false);
  TimerOff();
  Form.Button4.SetEnabled(true);
  Form.Button1.SetEnabled(true);
  Form.Label9.SetVisible(false);
  Form.Gauge1.SetVisible(false);
  Form.Gauge1.SetProgress(0);
  Form.Log(Form.Msg(msgComplete));
  if (Result.FlashStarted) Result.RunEnded = true;
}
