// Any trailer handed to the program, as a start-up hands it over: parsed into the state, its
// settings applied, the messages looked up in its language and its countries checked against a
// virtual modem (the input's byte behind the trailer gives the modem's country code, the next one
// whether it stays silent). A trailer either fails to parse (EIntOverflow) or is applied with the
// lengths, models and product unchanged; the language works for every message or for none; the
// country check asks exactly the allowed countries up to the modem's own and accepts exactly the
// builds that allow it (or allow every country by index 0 alone).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "messages/message_catalog.h"
#include "modem/port_probe.h"
#include "payload/trailer_apply.h"
#include "payload/trailer_codec.h"
#include "platform/exceptions.h"
#include "platform/loop/sim_event_loop.h"
#include "platform/serial/com_port.h"
#include "platform/serial/sim_serial.h"
#include "session/flash_session.h"
#include "virtual_modem/virtual_modem.h"

namespace {

constexpr int QueriedCountries = 25;
constexpr int ModemPort = 2;

struct Window : PortRows, EventLog {
  void SetRowText(int n, const std::string&) override { RangeChecked(n, 1, 4, "port row"); }
  void SetRowChecked(int n, bool) override { RangeChecked(n, 1, 4, "port row"); }
  void AddLine(const std::string&, std::optional<MessageId>) override {}
};

void CheckLanguage(const FlashContext& ctx) {
  const bool known = ctx.LanguageIndex >= 1 && ctx.LanguageIndex <= LanguageCount;
  for (int id = 0; id < MessageCount; ++id) {
    try {
      if (LookupMessage(id, ctx.LanguageIndex).empty()) std::abort();
      if (!known) std::abort();
    } catch (const ERangeError&) {
      if (known) std::abort();
    }
  }
}

void CheckCountries(FlashContext& ctx, int modemCode, bool silent) {
  SimEventLoop loop;
  SimSerialDeviceFactory devices(loop);
  VirtualModemOptions options;
  options.CountryCode = modemCode;
  if (silent) options.Faults.SilentOn = {"ATY14"};
  VirtualModem modem(loop, options);
  devices.Attach(ModemPort, modem);
  ComPort port(loop, devices);
  Window window;
  FlashSession session(ctx, loop, port, window, window);
  ctx.SelectedPort = ModemPort;
  CheckCountry(session);

  const auto& countries = ctx.Trailer.Countries;
  const bool confirmed = !silent && modemCode < QueriedCountries && countries.at(static_cast<std::size_t>(modemCode));
  const int last = confirmed ? modemCode : QueriedCountries - 1;
  const auto asked = std::count(countries.begin(), countries.begin() + last + 1, true);
  bool mismatch = !confirmed;
  if (mismatch && countries[0]) mismatch = std::any_of(countries.begin() + 1, countries.end(), [](bool on) { return on; });
  if (ctx.CountryMismatch != mismatch) std::abort();
  if (static_cast<long>(modem.Commands().size()) != asked) std::abort();
  for (const std::string& command : modem.Commands()) {
    if (command != "ATY14") std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FlashContext ctx;
  std::memcpy(ctx.RawTrailer.data(), data, std::min(size, ctx.RawTrailer.size()));
  const int modemCode = size > TrailerLength ? data[TrailerLength] % 40 : 22;
  const bool silent = size > TrailerLength + 1 && (data[TrailerLength + 1] & 1) != 0;
  try {
    ParsePayloadTrailer(ctx);
  } catch (const EIntOverflow&) {
    return 0;
  }
  const PayloadTrailer& t = ctx.Trailer;
  try {
    ApplyTrailerSettings(ctx);
    if (t.Language == 255) std::abort();
  } catch (const ERangeError&) {
    if (t.Language != 255) std::abort();
    return 0;
  }
  if (ctx.BootLength != t.BootLength || ctx.MainLength != t.MainLength || ctx.BootModel != t.BootModel ||
      ctx.MainModel != t.MainModel || ctx.ProductName != t.Ati3Response || ctx.LanguageIndex != t.Language + 1) {
    std::abort();
  }
  CheckLanguage(ctx);
  CheckCountries(ctx, modemCode, silent);
  return 0;
}
