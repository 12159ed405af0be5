#include "tools/modem_sim/modem_sim_options.h"

#include <charconv>
#include <stdexcept>

namespace {

long long Number(const std::string& option, const std::string& text, long long lo, long long hi) {
  long long value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < lo || value > hi) {
    throw std::invalid_argument(option + ": expected a number from " + std::to_string(lo) + " to " +
                                std::to_string(hi) + ", got \"" + text + "\"");
  }
  return value;
}

}  // namespace

std::string ModemSimUsage() {
  return "usage: pelmora-modem-sim --link PATH [--product TEXT] [--boot-model M] [--main-model M]\n"
         "         [--country NNN] [--start command|corrupt|missing] [--boot-uploads N]\n"
         "         [--silent-on CMD] [--error-on CMD] [--late CMD:MS] [--garbage TEXT] [--drop-after N]\n"
         "         [--cts-hold BYTES:MS] [--save-hex DIR] [--pace]\n"
         "Serves a virtual modem on a pseudo-terminal linked at PATH until stopped (SIGTERM, SIGINT).\n";
}

ModemSimOptions ParseModemSimOptions(const std::vector<std::string>& args) {
  ModemSimOptions o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string option = args[i];
    std::string value;
    bool inlineValue = false;
    if (const auto eq = option.find('='); option.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = option.substr(eq + 1);
      option = option.substr(0, eq);
      inlineValue = true;
    }
    auto next = [&]() -> std::string {
      if (inlineValue) return value;
      if (i + 1 >= args.size()) throw std::invalid_argument(option + " needs a value");
      return args[++i];
    };
    if (option == "--help" || option == "-h") {
      o.Help = true;
    } else if (option == "--link") {
      o.Link = next();
    } else if (option == "--product") {
      o.Modem.ProductName = next();
    } else if (option == "--boot-model") {
      o.Modem.BootModel = next();
    } else if (option == "--main-model") {
      o.Modem.MainModel = next();
    } else if (option == "--country") {
      o.Modem.CountryCode = static_cast<int>(Number(option, next(), 0, 999));
    } else if (option == "--boot-uploads") {
      o.Modem.BootUploads = static_cast<int>(Number(option, next(), 0, 1000));
    } else if (option == "--start") {
      const std::string s = next();
      if (s == "command") {
        o.Modem.Start = ModemStart::CommandMode;
      } else if (s == "corrupt") {
        o.Modem.Start = ModemStart::CodeCorrupt;
      } else if (s == "missing") {
        o.Modem.Start = ModemStart::CodeMissing;
      } else {
        throw std::invalid_argument("--start: expected command, corrupt or missing, got \"" + s + "\"");
      }
    } else if (option == "--silent-on") {
      o.Modem.Faults.SilentOn.insert(CommandKey(next()));
    } else if (option == "--error-on") {
      o.Modem.Faults.ErrorOn.insert(CommandKey(next()));
    } else if (option == "--late") {
      const std::string s = next();
      const auto colon = s.rfind(':');
      if (colon == std::string::npos || colon == 0) throw std::invalid_argument("--late: expected CMD:MS, got \"" + s + "\"");
      o.Modem.Faults.LateOn[CommandKey(s.substr(0, colon))] =
          static_cast<int>(Number(option, s.substr(colon + 1), 0, 3600000));
    } else if (option == "--cts-hold") {
      const std::string s = next();
      const auto colon = s.find(':');
      if (colon == std::string::npos) throw std::invalid_argument("--cts-hold: expected BYTES:MS, got \"" + s + "\"");
      o.Modem.CtsHoldEvery = static_cast<std::size_t>(Number(option, s.substr(0, colon), 1, 1 << 30));
      o.Modem.CtsHoldMs = static_cast<int>(Number(option, s.substr(colon + 1), 0, 60000));
    } else if (option == "--garbage") {
      o.Modem.Faults.Garbage = next();
    } else if (option == "--drop-after") {
      o.Modem.Faults.DropAfterBytes = Number(option, next(), 0, 1LL << 40);
    } else if (option == "--save-hex") {
      o.SaveHexDir = next();
    } else if (option == "--pace") {
      if (inlineValue) throw std::invalid_argument("--pace takes no value");
      o.Pace = true;
    } else {
      throw std::invalid_argument("unknown option \"" + args[i] + "\"");
    }
  }
  o.Modem.Pace = o.Pace;
  if (!o.Help && o.Link.empty()) throw std::invalid_argument("--link PATH is required");
  return o;
}
