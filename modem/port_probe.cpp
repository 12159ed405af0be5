#include "modem/port_probe.h"

#include <algorithm>
#include <string>

#include "modem/command_exchange.h"
#include "modem/modem_commands.h"
#include "modem/timing.h"
#include "ui/flash1.h"

namespace {

// Only the first 25 countries can be asked for; the rest count only in the final rule.
constexpr int QueriedCountries = 25;

// "1." to "4.", the same in every language.
std::string PortSuffix(int n) { return std::to_string(n) + "."; }

// The answer to "AT": a modem in command mode, one in its boot loader, or nothing.
void IdentifyState(TForm1& form, int n) {
  PortInfo& port = form.Ctx.Ports(n);
  switch (WaitForResponseSet(form, AnsAttention, AnswerTicks)) {
    case 0:
      form.Log(form.Msg(msgNoDevice) + PortSuffix(n));
      form.EditOf(n).SetText(form.Msg(msgNoModemFound));
      port.Responded = false;
      break;
    case 1:
      form.Log(form.Msg(msgDevicePresent) + PortSuffix(n));
      port.Responded = true;
      break;
    case 2:
      form.Log(form.Msg(msgInFlashMode) + PortSuffix(n));
      Delay(form, ProbeStepMs);
      SendText(form, CmdStartCode);
      switch (WaitForResponseSet(form, AnsBootLoaderStart, StartCodeTicks)) {
        case 1:
          port.Responded = true;
          Delay(form, CodeStartMs);
          break;
        case 2:
          port.Responded = true;
          port.CodeDamaged = true;
          form.Log(form.Msg(msgCodeCorruptOnPort));
          break;
        case 3:
          port.Responded = true;
          port.CodeDamaged = true;
          form.Log(form.Msg(msgCodeMissingOnPort));
          break;
        default:
          break;
      }
      break;
    default:
      break;
  }
}

// "ATI3" names the product, or a boot loader answers with its prompt.
void IdentifyProduct(TForm1& form, int n) {
  PortInfo& port = form.Ctx.Ports(n);
  // The product name goes in as it is: a "^" inside it splits it into further alternatives.
  const std::string answers = form.Ctx.ProductName + std::string(AnsIdentifyTail);
  if (!port.Responded) return;
  SendText(form, CmdIdentify);
  switch (WaitForResponseSet(form, answers, AnswerTicks)) {
    case 0:
      form.EditOf(n).SetText(form.Msg(msgModemIsNotA) + form.Ctx.ProductName + ".");
      port.Responded = false;
      break;
    case 1:
    case 2:
      form.EditOf(n).SetText(form.Ctx.ProductName + form.Msg(msgModemFound));
      form.Ctx.ModemCount = static_cast<std::uint8_t>(RangeChecked(form.Ctx.ModemCount + 1, 0, 255, "modem count"));
      form.CheckBoxOf(n).SetChecked(true);
      port.Flashable = true;
      break;
    default:
      break;
  }
}

// The country code as the modem reports it: three decimal digits with leading zeros.
std::string CountryCode(int index) {
  std::string code = std::to_string(index);
  return std::string(3 - std::min<std::size_t>(3, code.size()), '0') + code;
}

}  // namespace

void ProbeComPort(TForm1& form, int n) {
  RangeChecked(n, 1, 4, "probed port");
  form.Ctx.ProbePort = static_cast<std::uint16_t>(n);
  SelectPort(form.ApdComPort1, n);
  Delay(form, ProbeSettleMs);
  try {
    form.ApdComPort1.SetOpen(true);
    SendText(form, CmdAttention);
    IdentifyState(form, n);
    Delay(form, ProbeStepMs);
    IdentifyProduct(form, n);
  } catch (...) {
    // A port that does not exist or cannot be opened is no modem; the search goes on.
    form.EditOf(n).SetText(form.Msg(msgNoModemFound));
  }
  form.Ctx.Step = static_cast<std::uint16_t>(n + 1);
  form.Timer1.SetEnabled(true);
  form.ApdComPort1.SetOpen(false);
}

void CheckCountry(TForm1& form) {
  FlashContext& ctx = form.Ctx;
  const auto& countries = ctx.Trailer.Countries;
  SelectPort(form.ApdComPort1, ctx.SelectedPort);
  // Not opened here: the first command opens the port, and it stays open for the flash run.
  Delay(form, CountrySettleMs);
  int i = 0;
  bool done = false;
  do {
    while (i <= QueriedCountries && !countries.at(static_cast<std::size_t>(i))) ++i;
    if (i < QueriedCountries) {
      const std::string code = CountryCode(i);
      Delay(form, CountryKeyMs);
      SendText(form, CmdCountryHead);
      Delay(form, CountryKeyMs);
      SendText(form, CmdBackspace);
      Delay(form, CountryKeyMs);
      SendText(form, CmdCountryTail);
      ++i;
      if (WaitForResponseSet(form, code, CountryQueryTicks) == 1) {
        ctx.CountryMismatch = false;
        done = true;
      } else {
        ctx.CountryMismatch = true;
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
}
