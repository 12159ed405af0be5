/*
 * Takes a modem through the steps around a firmware upload: entering the boot loader, checking the
 * model, starting hex programming, starting the modem code and resetting. The steps share the
 * session's port and context, pause before they send, and turn the modem's numbered answers into
 * log messages and results. EnterFlashMode selects the port and leaves it open on success for the
 * steps that follow. A stopped run leaves any of them as EAbort, which the guarded blocks pass on.
 */
#include "modem/flash_mode.h"

#include <string>
#include <string_view>

#include "modem/command_exchange.h"
#include "modem/timing.h"
#include "platform/exceptions.h"
#include "session/flash_session.h"

namespace {

// "2." after "Entering FLASH mode on COM", the same in every language.
std::string PortSuffix(const FlashSession& session) { return std::to_string(session.Ctx.SelectedPort) + "."; }

bool CheckModel(FlashSession& session, const std::string& model, std::string_view suffix) {
  // With IgnoreModel set the check passes without sending or logging anything.
  if (session.Ctx.Trailer.IgnoreModel) return true;
  // An empty model leaves "ERROR^", whose trailing caret is dropped: nothing can be accepted.
  const std::string answers = std::string(AnsModelHead) + model;
  Delay(session, ModelSettleMs);
  Delay(session, FlashSettleMs);
  SendText(session, CmdModel);
  if (WaitForAnswer<ModelAnswer>(session, answers, ModelCheckTicks) == ModelAnswer::Model) {
    session.Log(msgNeedsUpdate1, std::string(suffix));
    return true;
  }
  // Silence, "ERROR", or a piece of a model text that held a caret.
  session.Log(msgWrongProductCode, std::string(suffix));
  return false;
}

}  // namespace

// Done is false both when no boot prompt came and when an error was caught; only the second fills
// CaughtError. Selecting the port and the first pause lie outside the guarded block, so their
// errors reach the caller.
GuardedOutcome EnterFlashMode(FlashSession& session) {
  FlashContext& ctx = session.Ctx;
  // Not range-checked here: a port number without a row fails in the guarded block below.
  session.Port.SetComNumber(ctx.SelectedPort);
  Delay(session, FlashSettleMs);
  try {
    session.Port.SetOpen(true);
    if (ctx.Ports(ctx.SelectedPort).CodeDamaged) {
      // The probe left it in its boot loader: its code would not start.
      session.Log(msgEnteringFlashMode, PortSuffix(session));
      return {true, {}};
    }
    Delay(session, FlashSettleMs);
    SendText(session, CmdEnterBootLoader);
    Delay(session, LoneReturnMs);
    SendText(session, CmdLoneReturn);
    if (WaitForAnswer<EnterBootLoaderAnswer>(session, AnsEnterBootLoader, BootEntryTicks) ==
        EnterBootLoaderAnswer::BootPrompt) {
      session.Log(msgEnteringFlashMode, PortSuffix(session));
      return {true, {}};
    }
    session.Log(msgNoFlashCapability);
    session.Port.SetOpen(false);
    return {false, {}};
  } catch (const EAbort&) {
    // This handler has to stand before the catch-all, which would otherwise log a stop as a port
    // that cannot be opened.
    throw;  // a stop, not a fault of the line
  } catch (...) {
    GuardedOutcome outcome{false, CaughtErrorText()};
    session.Log(msgCannotOpenPort);
    return outcome;
  }
}

bool CheckBootModel(FlashSession& session) { return CheckModel(session, session.Ctx.BootModel, ".  (1)"); }

bool CheckMainModel(FlashSession& session) { return CheckModel(session, session.Ctx.MainModel, ".  (2)"); }

bool StartHexProgramming(FlashSession& session, HexUploadAnswer* heard) {
  Delay(session, FlashSettleMs);
  SendText(session, CmdHexUpload);
  const auto answer = WaitForAnswer<HexUploadAnswer>(session, AnsHexUpload, AnswerTicks);
  // Stored before the switch, so a caller can tell a refusal from silence although both return
  // false. A stop during the wait throws first and leaves it untouched.
  if (heard != nullptr) *heard = answer;
  switch (answer) {
    case HexUploadAnswer::ProgHex:
      session.Log(msgProgrammingFlashrom, PortSuffix(session));
      return true;
    case HexUploadAnswer::Error:
      session.Log(msgNoFlashCapability);
      session.Port.SetOpen(false);
      return false;
    default:
      session.Log(msgNotRespondingAbort);
      session.Rows.SetRowText(session.Ctx.SelectedPort, session.Msg(msgNoModemFound));
      session.Port.SetOpen(false);
      return false;
  }
}

StartCodeAnswer StartModemCode(FlashSession& session, bool* lateFailure) {
  Delay(session, StartCodeSettleMs);
  // Reads what has already arrived, without waiting, for an upload failure reported late. This
  // comes before the send, so that old bytes are not taken for the answer to the start command,
  // which is sent even after such a failure. The flag is only ever set to true here, so the caller
  // must initialise it.
  if (lateFailure != nullptr &&
      static_cast<UploadVerdictAnswer>(TakeReceived(session.Port, AnsUploadVerdict)) == UploadVerdictAnswer::NoRxData) {
    *lateFailure = true;
    session.Log(msgProgrammingFailed);
  }
  SendText(session, CmdStartCode);
  const StartCodeAnswer answer = WaitForAnswer<StartCodeAnswer>(session, AnsStartCode, StartCodeTicks);
  switch (answer) {
    case StartCodeAnswer::CommandMode:
      session.Log(msgCommandMode);
      break;
    case StartCodeAnswer::Starting:
      Delay(session, CodeStartMs);
      session.Log(msgStartingModemCode);
      break;
    case StartCodeAnswer::Corrupt:
      session.Log(msgCodeCorrupt);
      break;
    case StartCodeAnswer::Missing:
      // Alone, without a port, as the probe logs it.
      session.Log(msgCodeMissingOnPort);
      break;
    default:
      session.Log(msgNotResponding);
      return StartCodeAnswer::None;
  }
  return answer;
}

// Done is true even when an error was caught, so only CaughtError shows that the reset ran into a
// fault.
GuardedOutcome ResetModem(FlashSession& session, bool* handed) {
  Delay(session, ResetSettleMs);
  try {
    session.Port.SetOpen(true);
    Delay(session, FlashSettleMs);
    SendText(session, CmdRewriteAndReset);
    // Set between the send and the tail pause: a stop during that pause still throws, but the
    // caller then knows the command had gone out.
    if (handed != nullptr) *handed = true;
    Delay(session, ResetTailMs);
    return {true, {}};
  } catch (const EAbort&) {
    throw;
  } catch (...) {
    GuardedOutcome outcome{true, CaughtErrorText()};
    session.Log(msgCannotOpenPort);
    return outcome;
  }
}
