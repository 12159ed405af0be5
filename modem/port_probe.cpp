#include "modem/port_probe.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "messages/file_kinds.h"
#include "messages/own_text.h"
#include "messages/text_encoding.h"
#include "modem/command_exchange.h"
#include "modem/modem_commands.h"
#include "modem/timing.h"
#include "modem/caught_error.h"
#include "platform/exceptions.h"
#include "session/flash_session.h"

namespace {

// Only the first 25 countries can be asked for; the rest count only in the final rule.
constexpr int QueriedCountries = 25;

// "1." to "4.", the same in every language.
std::string PortSuffix(int n) { return std::to_string(n) + "."; }

// The answer to "AT": a modem in command mode, one in its boot loader, or nothing.
void IdentifyState(FlashSession& session, int n, PortInfo& port) {
  switch (WaitForAnswer<AttentionAnswer>(session, AnsAttention, AnswerTicks)) {
    case AttentionAnswer::None:
      session.Log(msgNoDevice, PortSuffix(n));
      session.Rows.SetRowText(n, session.Msg(msgNoModemFound));
      port.Responded = false;
      break;
    case AttentionAnswer::Ok:
      session.Log(msgDevicePresent, PortSuffix(n));
      port.Responded = true;
      break;
    case AttentionAnswer::BootPrompt:
      session.Log(msgInFlashMode, PortSuffix(n));
      Delay(session, ProbeStepMs);
      SendText(session, CmdStartCode);
      switch (WaitForAnswer<BootLoaderStartAnswer>(session, AnsBootLoaderStart, StartCodeTicks)) {
        case BootLoaderStartAnswer::Starting:
          port.Responded = true;
          Delay(session, CodeStartMs);
          break;
        case BootLoaderStartAnswer::Corrupt:
          port.Responded = true;
          port.CodeDamaged = true;
          session.Log(msgCodeCorruptOnPort);
          break;
        case BootLoaderStartAnswer::Missing:
          port.Responded = true;
          port.CodeDamaged = true;
          session.Log(msgCodeMissingOnPort);
          break;
        default:
          break;
      }
      break;
    default:
      break;
  }
}

// "ATI3" names the product, or a boot loader answers with its prompt. True when identified.
bool IdentifyProduct(FlashSession& session, int n, PortInfo& port) {
  const std::string& product = session.Ctx.ProductName;
  // The product name goes in as it is: a "^" inside it splits it into further alternatives.
  const std::string answers = product + std::string(AnsIdentifyTail);
  if (!port.Responded) return false;
  SendText(session, CmdIdentify);
  switch (WaitForAnswer<IdentifyAnswer>(session, answers, AnswerTicks)) {
    case IdentifyAnswer::None:
      session.Rows.SetRowText(n, session.Msg(msgModemIsNotA) + product + ".");
      port.Responded = false;
      return false;
    case IdentifyAnswer::Product:
    case IdentifyAnswer::BootPrompt:
      session.Rows.SetRowText(n, product + session.Msg(msgModemFound));
      port.Flashable = true;
      session.Rows.SetRowChecked(n, true);
      return true;
    default:
      return false;
  }
}

// The country code as the modem reports it: three decimal digits with leading zeros.
std::string CountryCode(int index) {
  std::string code = std::to_string(index);
  return std::string(3 - std::min<std::size_t>(3, code.size()), '0') + code;
}

// The country the modem's answer named: the first three digits in a row (its echo of
// "ATY<BS>Y14" has two); "" when it named none.
std::string HeldCountryCode(const std::string& heard) {
  int run = 0;
  for (std::size_t i = 0; i < heard.size(); ++i) {
    run = heard[i] >= '0' && heard[i] <= '9' ? run + 1 : 0;
    if (run == 3) return heard.substr(i - 2, 3);
  }
  return "";
}

}  // namespace

std::string SpokenReason(const PortOpenFailure& failure, int languageIndex) {
  const auto say = [languageIndex](const char* english) { return Cp1252ToUtf8(Tr(english, languageIndex)); };
  const std::string& reason = failure.Reason;
  static const char* const Known[] = {
      TrLater("the device does not exist"),
      TrLater("there is no such device"),
      TrLater("the device is busy (already open)"),
      TrLater("permission denied - add your user to the dialout group and log in again"),
      TrLater("the device cannot be opened"),
  };
  for (const char* known : Known) {
    const std::size_t length = std::strlen(known);
    if (reason.compare(0, length, known) == 0 && (reason.size() == length || reason.compare(length, 2, " (") == 0)) {
      return say(known) + reason.substr(length);
    }
  }
  const std::string inUse = "in use by PID ";
  if (reason.rfind(inUse, 0) == 0) {
    return Fill(Cp1252ToUtf8(Tr("in use by PID {1}", languageIndex)), {reason.substr(inUse.size())});
  }
  if (reason == "in use by another program") return say(TrLater("in use by another program"));
  if (reason == "in use by another copy of this utility") return say(TrLater("in use by another copy of this utility"));
  const std::string same = "the same device as COM";
  if (reason.rfind(same, 0) == 0) {
    return Fill(Cp1252ToUtf8(Tr("the same device as COM{1}", languageIndex)), {reason.substr(same.size())});
  }
  // The values between the serial layer's words: a group, an owner and a mode, a lock file's name
  // and what stands there.
  const auto between = [&reason](const std::string& head, const std::string& tail) -> std::optional<std::string> {
    if (reason.size() < head.size() + tail.size() || reason.rfind(head, 0) != 0 ||
        reason.compare(reason.size() - tail.size(), tail.size(), tail) != 0) {
      return std::nullopt;
    }
    return reason.substr(head.size(), reason.size() - head.size() - tail.size());
  };
  if (const auto group = between("permission denied - add your user to the ", " group and log in again")) {
    return Fill(Cp1252ToUtf8(Tr("permission denied - add your user to the {1} group and log in again", languageIndex)),
                {*group});
  }
  if (const auto device = between("permission denied: the device belongs to ", "")) {
    const std::size_t mode = device->rfind(", mode ");
    const std::size_t group = mode == std::string::npos ? mode : device->rfind(", group ", mode);
    if (group != std::string::npos) {
      return Fill(Cp1252ToUtf8(Tr("permission denied: the device belongs to {1}, group {2}, mode {3}", languageIndex)),
                  {device->substr(0, group), device->substr(group + 8, mode - group - 8), device->substr(mode + 7)});
    }
  }
  if (const auto lock = between("its lock file ", ", not a lock file")) {
    if (const std::size_t is = lock->rfind(" is "); is != std::string::npos) {
      return Fill(Cp1252ToUtf8(Tr("its lock file {1} is {2}, not a lock file", languageIndex)),
                  {lock->substr(0, is), SpokenFileKind(lock->substr(is + 4), languageIndex)});
    }
  }
  return reason;
}

std::string SpokenText(const PortOpenFailure& failure, int languageIndex) {
  const std::string com = "COM" + std::to_string(failure.ComNumber);
  const std::string reason = SpokenReason(failure, languageIndex);
  if (failure.Path.empty() || failure.Path == com) {
    return Fill(Cp1252ToUtf8(Tr("cannot open {1}: {2}", languageIndex)), {com, reason});
  }
  return Fill(Cp1252ToUtf8(Tr("cannot open {1} ({2}): {3}", languageIndex)), {com, failure.Path, reason});
}

bool WorthReporting(const PortOpenFailure& failure) {
  return failure.Kind != SerialOpenFailure::NoDevice && failure.Kind != SerialOpenFailure::Missing;
}

bool RefusedPort(const PortOpenFailure& failure) {
  return failure.Kind == SerialOpenFailure::NoPermission || failure.Kind == SerialOpenFailure::InUse;
}

ProbeOutcome ProbeComPort(FlashSession& session, int n) {
  RangeChecked(n, 1, 4, "probed port");
  ProbeOutcome outcome{session.Ctx.Ports(n), false, {}, std::nullopt};
  SelectPort(session.Port, n);
  Delay(session, ProbeSettleMs);
  try {
    session.Port.SetOpen(true);
    SendText(session, CmdAttention);
    IdentifyState(session, n, outcome.Port);
    const bool answered = outcome.Port.Responded;
    Delay(session, ProbeStepMs);
    outcome.Identified = IdentifyProduct(session, n, outcome.Port);
    outcome.Foreign = answered && !outcome.Identified;
  } catch (const EAbort&) {
    throw;  // the run was stopped: the search ends here
  } catch (const SerialOpenError& error) {
    // A port that does not exist or cannot be opened is no modem; the search goes on.
    outcome.CaughtError = error.what();
    outcome.OpenFailure = PortOpenFailure{n, error.Kind(), error.Path(), error.Reason(), error.what()};
    session.Rows.SetRowText(n, session.Msg(msgNoModemFound));
  } catch (...) {
    outcome.CaughtError = CaughtErrorText();
    session.Rows.SetRowText(n, session.Msg(msgNoModemFound));
  }
  return outcome;
}

CountryOutcome CheckCountry(FlashSession& session) {
  FlashContext& ctx = session.Ctx;
  CountryOutcome outcome;
  const auto& countries = ctx.Trailer.Countries;
  SelectPort(session.Port, ctx.SelectedPort);
  // Not opened here: the first command opens the port, and it stays open for the flash run.
  Delay(session, CountrySettleMs);
  int i = 0;
  bool done = false;
  do {
    while (i <= QueriedCountries && !countries.at(static_cast<std::size_t>(i))) ++i;
    if (i < QueriedCountries) {
      const std::string code = CountryCode(i);
      Delay(session, CountryKeyMs);
      SendText(session, CmdCountryHead);
      Delay(session, CountryKeyMs);
      SendText(session, CmdBackspace);
      Delay(session, CountryKeyMs);
      SendText(session, CmdCountryTail);
      outcome.Asked = true;
      ++i;
      std::string heard;
      if (WaitForAnswer<CountryAnswer>(session, code, CountryQueryTicks, &heard) == CountryAnswer::Confirmed) {
        ctx.CountryMismatch = false;
        outcome.Answered = true;
        done = true;
      } else {
        ctx.CountryMismatch = true;
        if (const std::string code = HeldCountryCode(heard); !code.empty()) {
          outcome.Answered = true;
          if (outcome.Reported.empty()) outcome.Reported = code;
        }
      }
    } else {
      ++i;
      ctx.CountryMismatch = true;
      done = true;
    }
  } while (!done && i < QueriedCountries);
  // A build for country 0 takes every modem, unless it names other countries too.
  if (ctx.CountryMismatch && countries[0]) {
    ctx.CountryMismatch = std::any_of(countries.begin() + 1, countries.end(), [](bool on) { return on; });
  }
  return outcome;
}
