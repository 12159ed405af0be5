#include "modem/flash_mode.h"

#include <string>
#include <string_view>

#include "modem/command_exchange.h"
#include "modem/modem_commands.h"
#include "modem/timing.h"
#include "ui/flash1.h"

namespace {

// "2." after "Entering FLASH mode on COM", the same in every language.
std::string PortSuffix(const TForm1& form) { return std::to_string(form.Ctx.SelectedPort) + "."; }

bool CheckModel(TForm1& form, const std::string& model, std::string_view suffix) {
  if (form.Ctx.Trailer.IgnoreModel) return true;
  // An empty model leaves "ERROR^", whose trailing caret is dropped: nothing can be accepted.
  const std::string answers = std::string(AnsModelHead) + model;
  Delay(form, ModelSettleMs);
  Delay(form, FlashSettleMs);
  SendText(form, CmdModel);
  if (WaitForResponseSet(form, answers, ModelCheckTicks) == 2) {
    form.Log(form.Msg(msgNeedsUpdate1) + std::string(suffix));
    return true;
  }
  // Silence, "ERROR", or a piece of a model text that held a caret.
  form.Log(form.Msg(msgWrongProductCode) + std::string(suffix));
  return false;
}

}  // namespace

bool EnterFlashMode(TForm1& form) {
  FlashContext& ctx = form.Ctx;
  // Not range-checked here: a port number without a row fails in the guarded block below.
  form.ApdComPort1.SetComNumber(ctx.SelectedPort);
  Delay(form, FlashSettleMs);
  try {
    form.ApdComPort1.SetOpen(true);
    if (ctx.Ports(ctx.SelectedPort).CodeDamaged) {
      // The probe left it in its boot loader: its code would not start.
      form.Log(form.Msg(msgEnteringFlashMode) + PortSuffix(form));
      return true;
    }
    Delay(form, FlashSettleMs);
    SendText(form, CmdEnterBootLoader);
    Delay(form, LoneReturnMs);
    SendText(form, CmdLoneReturn);
    if (WaitForResponseSet(form, AnsEnterBootLoader, BootEntryTicks) == 2) {
      form.Log(form.Msg(msgEnteringFlashMode) + PortSuffix(form));
      return true;
    }
    form.Log(form.Msg(msgNoFlashCapability));
    form.ApdComPort1.SetOpen(false);
    return false;
  } catch (...) {
    form.Log(form.Msg(msgCannotOpenPort));
    return false;
  }
}

bool CheckBootModel(TForm1& form) { return CheckModel(form, form.Ctx.BootModel, ".  (1)"); }

bool CheckMainModel(TForm1& form) { return CheckModel(form, form.Ctx.MainModel, ".  (2)"); }

bool StartHexProgramming(TForm1& form) {
  Delay(form, FlashSettleMs);
  SendText(form, CmdHexUpload);
  switch (WaitForResponseSet(form, AnsHexUpload, AnswerTicks)) {
    case 2:
      form.Log(form.Msg(msgProgrammingFlashrom) + PortSuffix(form));
      return true;
    case 1:
      form.Log(form.Msg(msgNoFlashCapability));
      form.ApdComPort1.SetOpen(false);
      return false;
    default:
      form.Log(form.Msg(msgNotRespondingAbort));
      form.EditOf(form.Ctx.SelectedPort).SetText(form.Msg(msgNoModemFound));
      form.ApdComPort1.SetOpen(false);
      return false;
  }
}

void StartModemCode(TForm1& form) {
  Delay(form, StartCodeSettleMs);
  SendText(form, CmdStartCode);
  switch (WaitForResponseSet(form, AnsStartCode, StartCodeTicks)) {
    case 1:
      form.Log(form.Msg(msgCommandMode));
      form.Ctx.BootCodeAlive = false;
      break;
    case 2:
      Delay(form, CodeStartMs);
      form.Log(form.Msg(msgStartingModemCode));
      form.Ctx.BootCodeAlive = true;
      break;
    case 3:
      form.Log(form.Msg(msgCodeCorrupt));
      form.Ctx.BootCodeAlive = true;
      break;
    default:
      form.Log(form.Msg(msgNotResponding));
      form.Ctx.BootCodeAlive = false;
      break;
  }
}

void ResetModem(TForm1& form) {
  Delay(form, ResetSettleMs);
  try {
    form.ApdComPort1.SetOpen(true);
    Delay(form, FlashSettleMs);
    SendText(form, CmdRewriteAndReset);
    Delay(form, ResetTailMs);
  } catch (...) {
    form.Log(form.Msg(msgCannotOpenPort));
  }
}
