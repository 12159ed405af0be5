#include "modem/port_probe.h"

#include <algorithm>
#include <string>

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

// The modem's answer named a country: three digits in a row (its echo of "ATY<BS>Y14" has two).
bool HoldsCountryCode(const std::string& heard) {
  int run = 0;
  for (const char c : heard) {
    run = c >= '0' && c <= '9' ? run + 1 : 0;
    if (run == 3) return true;
  }
  return false;
}

}  // namespace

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
        if (HoldsCountryCode(heard)) outcome.Answered = true;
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
