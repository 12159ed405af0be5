#include "tools/modem_sim/modem_sim_options.h"

#include <charconv>

namespace {

using cli::UsageError;

long long Number(const std::string& option, const std::string& text, long long lo, long long hi) {
  long long value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < lo || value > hi) {
    throw UsageError(option + ": expected a number from " + std::to_string(lo) + " to " + std::to_string(hi) +
                     ", got \"" + text + "\"");
  }
  return value;
}

}  // namespace

cli::Parser ModemSimOptionsParser(ModemSimOptions& o) {
  cli::Parser parser("pelmora-modem-sim",
                     {"pelmora-modem-sim --link PATH [--product TEXT] [--boot-model M]",
                      "  [--main-model M] [--country NNN] [--start command|corrupt|missing]",
                      "  [--boot-uploads N] [--silent-on CMD] [--error-on CMD] [--late CMD:MS]",
                      "  [--garbage TEXT] [--drop-after N] [--cts-hold BYTES:MS]",
                      "  [--save-hex DIR] [--pace]"});
  parser.Description =
      "Serves a virtual modem on a pseudo-terminal linked at PATH until stopped\n"
      "(SIGTERM, SIGINT).\n";
  VirtualModemOptions& m = o.Modem;
  parser.Value("--link", "PATH", "the link to the pseudo-terminal to make (required)",
               [&o](const std::string& v) { o.Link = v; });
  parser.Value("--product", "TEXT", "what the modem answers to ATI3", [&m](const std::string& v) { m.ProductName = v; });
  parser.Value("--boot-model", "M", "the model of its boot code", [&m](const std::string& v) { m.BootModel = v; });
  parser.Value("--main-model", "M", "the model of its main code", [&m](const std::string& v) { m.MainModel = v; });
  parser.Value("--country", "NNN", "its country code, 0 to 999", [&m](const std::string& v) {
    m.CountryCode = static_cast<int>(Number("--country", v, 0, 999));
  });
  parser.Value("--start", "STATE", "how it starts: command, corrupt or missing code", [&m](const std::string& s) {
    if (s == "command") {
      m.Start = ModemStart::CommandMode;
    } else if (s == "corrupt") {
      m.Start = ModemStart::CodeCorrupt;
    } else if (s == "missing") {
      m.Start = ModemStart::CodeMissing;
    } else {
      throw UsageError("--start: expected command, corrupt or missing, got \"" + s + "\"");
    }
  });
  parser.Value("--boot-uploads", "N", "boot code uploads it takes, 0 to 1000", [&m](const std::string& v) {
    m.BootUploads = static_cast<int>(Number("--boot-uploads", v, 0, 1000));
  });
  parser.Value("--silent-on", "CMD", "never answer CMD; repeatable",
               [&m](const std::string& v) { m.Faults.SilentOn.insert(CommandKey(v)); });
  parser.Value("--error-on", "CMD", "answer CMD with ERROR; repeatable",
               [&m](const std::string& v) { m.Faults.ErrorOn.insert(CommandKey(v)); });
  parser.Value("--late", "CMD:MS", "answer CMD MS milliseconds late; repeatable", [&m](const std::string& s) {
    const auto colon = s.rfind(':');
    if (colon == std::string::npos || colon == 0) throw UsageError("--late: expected CMD:MS, got \"" + s + "\"");
    m.Faults.LateOn[CommandKey(s.substr(0, colon))] = static_cast<int>(Number("--late", s.substr(colon + 1), 0, 3600000));
  });
  parser.Value("--garbage", "TEXT", "send TEXT before the first answer",
               [&m](const std::string& v) { m.Faults.Garbage = v; });
  parser.Value("--drop-after", "N", "drop the line after N bytes received", [&m](const std::string& v) {
    m.Faults.DropAfterBytes = Number("--drop-after", v, 0, 1LL << 40);
  });
  parser.Value("--cts-hold", "BYTES:MS", "hold CTS low for MS milliseconds every BYTES bytes",
               [&m](const std::string& s) {
                 const auto colon = s.find(':');
                 if (colon == std::string::npos) throw UsageError("--cts-hold: expected BYTES:MS, got \"" + s + "\"");
                 m.CtsHoldEvery = static_cast<std::size_t>(Number("--cts-hold", s.substr(0, colon), 1, 1 << 30));
                 m.CtsHoldMs = static_cast<int>(Number("--cts-hold", s.substr(colon + 1), 0, 60000));
               });
  parser.Value("--save-hex", "DIR", "save each upload in DIR (boot.hex, main.hex, ...)",
               [&o](const std::string& v) { o.SaveHexDir = v; });
  parser.Switch("--pace", "send and receive at the line's real speed", [&o] { o.Pace = true; });
  return parser;
}

void CheckModemSimOptions(ModemSimOptions& o) {
  o.Modem.Pace = o.Pace;
  if (o.Link.empty()) throw UsageError("--link PATH is required");
}
