/*
 * Turns the command line into a ModemSimOptions. ModemSimOptionsParser declares each option with a
 * handler that checks the text and stores the result in the caller's struct, and a bad value is
 * thrown as a UsageError that names the option. Number and KnownCommand do the checks that several
 * handlers share. Rules that depend on more than one option, or on an option being absent, cannot
 * be judged while reading, so CheckModemSimOptions must be called after parsing and before the
 * options are used.
 */
#include "tools/modem_sim/modem_sim_options.h"

#include <charconv>

namespace {

using cli::UsageError;

// Both bounds are inclusive. Callers that cast the result to int rely on hi being small enough for
// it, so raise a bound and its cast together.
long long Number(const std::string& option, const std::string& text, long long lo, long long hi) {
  long long value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end test refuses trailing text: "20ms" stops at "m". Empty text, a leading space or a plus
  // sign fails with an error code, and so does a number too large for long long, which therefore
  // never wraps into the range. A minus sign is parsed, and lo decides whether the value stands.
  if (ec != std::errc() || end != text.data() + text.size() || value < lo || value > hi) {
    throw UsageError(option + ": expected a number from " + std::to_string(lo) + " to " + std::to_string(hi) +
                     ", got \"" + text + "\"");
  }
  return value;
}

// A fault on a command the modem never hears would do nothing: such a name is refused.
std::string KnownCommand(const std::string& option, const std::string& written) {
  // What is returned is the modem's own name for the command, not the text as typed, so the fault
  // tables hold one spelling: ATY is stored as ATY14. No result means either no match or several,
  // which is why the message below mentions both.
  if (const auto known = KnownCommandNamed(written)) return *known;
  std::string list;
  for (const std::string& command : KnownCommands()) list += (list.empty() ? "" : ", ") + command;
  throw UsageError(option + ": the modem knows no command \"" + written + "\" (or it names several); it knows " + list);
}

}  // namespace

cli::Parser ModemSimOptionsParser(ModemSimOptions& o) {
  cli::Parser parser("pelmora-modem-sim",
                     {"pelmora-modem-sim --link PATH [--product TEXT] [--boot-model M]",
                      "  [--main-model M] [--country NNN] [--start command|corrupt|missing]",
                      "  [--boot-uploads N] [--silent-on CMD] [--error-on CMD] [--late CMD:MS]",
                      "  [--garbage TEXT] [--drop-after N] [--cts-hold BYTES:MS]",
                      "  [--rx-timeout MS] [--verdict ok|fail|none]",
                      "  [--after-upload starting|corrupt|missing|command|silent]",
                      "  [--late-report MS] [--restart-after N] [--drop-in-upload N]",
                      "  [--faulty-upload N] [--no-prompt-on-return] [--save-hex DIR]",
                      "  [--account FILE] [--pace]",
                      "pelmora-modem-sim --link PATH --replay FILE [--fast] [--pace]"});
  parser.Description =
      "Serves a virtual modem on a pseudo-terminal linked at PATH until stopped\n"
      "(SIGTERM, SIGINT).\n";
  // The exit statuses given here have to agree with main, which returns 0 once the loop has ended
  // and 1 when the link cannot start. The fault switches have no effect on a replay because they
  // are stored in the VirtualModem's options, while main then serves the ReplayModem.
  parser.Epilogue =
      "--account FILE holds what the modem really has, whatever it said on the line:\n"
      "one JSON object without a line end, written when serving starts, after every\n"
      "change and at exit, each time to a temporary file beside FILE that is then\n"
      "renamed over it:\n"
      "  {\"boot\":\"none|partial|whole\",\"main\":\"none|partial|whole\",\n"
      "   \"held\":\"old|boot only|new|incomplete\",\"reset_whole\":false,\n"
      "   \"in_boot_loader\":false,\"records_at_prompt\":0}\n"
      "A stage is partial from the loader's \"Prog HEX\" until an upload of it is\n"
      "verified whole. held is incomplete while a stage is partial, new once the main\n"
      "code is whole, boot only once the boot code is, old otherwise. reset_whole: the\n"
      "reset command line arrived whole and was carried out. records_at_prompt: HEX\n"
      "records that reached a command prompt instead of an upload (the rest of a file\n"
      "still coming after the loader gave up, say).\n"
      "\n"
      "--replay FILE answers what the utility sends with what the recorded modem\n"
      "answered; the fault switches do not apply. The first byte the utility sends that\n"
      "differs from the recording is reported on stderr (\"modem-sim: replay: ...\"),\n"
      "with what the recording has, and the modem is silent from there on; a replay\n"
      "that matched to the end says so when the simulator stops.\n"
      "\n"
      "CMD is written in any case, a query without its number standing for it (ATY:\n"
      "ATY14); one the modem does not know is refused, with the list of those it does.\n"
      "\n"
      "Exit status: 0 stopped by a signal, 1 the pseudo-terminal could not be set up,\n"
      "2 a wrong command line, or a file or folder it names cannot be used.\n";
  // The handlers capture this reference, but what they hold is o.Modem itself, so they stay valid
  // after this function returns. The caller's o must outlive the parser and stay where it is.
  VirtualModemOptions& m = o.Modem;
  parser.Value("--link", "PATH", "where the pseudo-terminal is linked (required)",
               [&o](const std::string& v) { o.Link = v; });
  parser.Value("--product", "TEXT", "the answer to ATI3", [&m](const std::string& v) { m.ProductName = v; });
  parser.Value("--boot-model", "M", "the model the boot loader reports before the boot code is flashed", [&m](const std::string& v) { m.BootModel = v; });
  parser.Value("--main-model", "M", "the model it reports after the boot code is flashed", [&m](const std::string& v) { m.MainModel = v; });
  parser.Value("--country", "NNN", "the country code the modem reports (0-999)", [&m](const std::string& v) {
    m.CountryCode = static_cast<int>(Number("--country", v, 0, 999));
  });
  // The last branch throws, so a misspelt state is refused instead of leaving the default start in
  // place.
  parser.Value("--start", "STATE", "start in command mode, or in the boot loader with its modem code corrupt or missing", [&m](const std::string& s) {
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
  parser.Value("--boot-uploads", "N", "how many successful uploads carry boot code before the main code", [&m](const std::string& v) {
    m.BootUploads = static_cast<int>(Number("--boot-uploads", v, 0, 1000));
  });
  parser.Value("--silent-on", "CMD",
               "ignore a command (as written: ATY, at{a}; a query without its number is the query); may be repeated",
               [&m](const std::string& v) { m.Faults.SilentOn.insert(KnownCommand("--silent-on", v)); });
  parser.Value("--error-on", "CMD", "answer a command with ERROR; may be repeated",
               [&m](const std::string& v) { m.Faults.ErrorOn.insert(KnownCommand("--error-on", v)); });
  parser.Value("--late", "CMD:MS", "answer a command only after MS milliseconds", [&m](const std::string& s) {
    // Split at the last colon, since the milliseconds cannot contain one: "ATY:500" gives "ATY"
    // and "500". A missing colon or an empty command is refused here; an empty delay, as in
    // "ATY:", is refused by Number.
    const auto colon = s.rfind(':');
    if (colon == std::string::npos || colon == 0) throw UsageError("--late: expected CMD:MS, got \"" + s + "\"");
    // Assigned by command name, so a second delay for the same command replaces the first. The
    // limit is one hour.
    m.Faults.LateOn[KnownCommand("--late", s.substr(0, colon))] = static_cast<int>(Number("--late", s.substr(colon + 1), 0, 3600000));
  });
  parser.Value("--garbage", "TEXT", "send TEXT ahead of every answer",
               [&m](const std::string& v) { m.Faults.Garbage = v; });
  parser.Value("--drop-after", "N", "hang up after N bytes from the host", [&m](const std::string& v) {
    // The limit is written as 1LL because shifting a plain int by 40 bits is undefined.
    m.Faults.DropAfterBytes = Number("--drop-after", v, 0, 1LL << 40);
  });
  parser.Value("--cts-hold", "BYTES:MS", "while programming, hold clear-to-send low for MS milliseconds after every BYTES bytes",
               [&m](const std::string& s) {
                 // Both sides are numbers, so the first colon will do: "64:20" gives 64 bytes and
                 // 20 ms, and a further colon makes the second Number fail. So does an empty side.
                 const auto colon = s.find(':');
                 if (colon == std::string::npos) throw UsageError("--cts-hold: expected BYTES:MS, got \"" + s + "\"");
                 // Starts at 1, because a hold after every 0 bytes has no meaning. 1 << 30 still
                 // fits an int.
                 m.CtsHoldEvery = static_cast<std::size_t>(Number("--cts-hold", s.substr(0, colon), 1, 1 << 30));
                 m.CtsHoldMs = static_cast<int>(Number("--cts-hold", s.substr(colon + 1), 0, 60000));
               });
  parser.Value("--rx-timeout", "MS", "while programming, give up after MS milliseconds without data (default 2000)",
               [&m](const std::string& v) { m.RxTimeoutMs = static_cast<int>(Number("--rx-timeout", v, 1, 3600000)); });
  parser.Value("--verdict", "V", "after an upload, report success whatever it was (ok), a failure (fail) or nothing (none)",
               [&m](const std::string& s) {
                 // ok writes false to both flags, while fail and none each set just their own.
                 if (s == "ok") {
                   m.Faults.FailVerdict = false;
                   m.Faults.NoVerdict = false;
                 } else if (s == "fail") {
                   m.Faults.FailVerdict = true;
                 } else if (s == "none") {
                   m.Faults.NoVerdict = true;
                 } else {
                   throw UsageError("--verdict: expected ok, fail or none, got \"" + s + "\"");
                 }
               });
  parser.Value("--after-upload", "STATE", "after an upload, answer ATGM as starting, corrupt or missing code, from command mode, or not at all",
               [&m](const std::string& s) {
                 // The first three words choose the code state the modem reports. command and
                 // silent are flags of their own and leave CodeAfterUpload as it was.
                 if (s == "starting") {
                   m.Faults.CodeAfterUpload = ModemCode::Intact;
                 } else if (s == "corrupt") {
                   m.Faults.CodeAfterUpload = ModemCode::Corrupt;
                 } else if (s == "missing") {
                   m.Faults.CodeAfterUpload = ModemCode::Missing;
                 } else if (s == "command") {
                   m.Faults.CommandModeAfterUpload = true;
                 } else if (s == "silent") {
                   m.Faults.SilentAfterUpload = true;
                 } else {
                   throw UsageError("--after-upload: expected starting, corrupt, missing, command or silent, got \"" + s + "\"");
                 }
               });
  parser.Value("--late-report", "MS", "after an upload, send the report MS milliseconds late", [&m](const std::string& v) {
    m.Faults.ReportDelayMs = static_cast<int>(Number("--late-report", v, 0, 3600000));
  });
  parser.Value("--restart-after", "N",
               "during an upload, restart the boot loader after N bytes of it: the code it held stays, and every later line gets the prompt",
               [&m](const std::string& v) { m.Faults.RestartAfterBytes = Number("--restart-after", v, 0, 1LL << 40); });
  parser.Value("--drop-in-upload", "N", "during an upload, hang up after N bytes of it", [&m](const std::string& v) {
    m.Faults.DropInUploadAfterBytes = Number("--drop-in-upload", v, 0, 1LL << 40);
  });
  parser.Value("--faulty-upload", "N", "apply --verdict, --after-upload, --late-report, --restart-after and --drop-in-upload to upload N alone (1 is the first)",
               [&m](const std::string& v) { m.Faults.FaultyUpload = static_cast<int>(Number("--faulty-upload", v, 1, 1000)); });
  parser.Switch("--no-prompt-on-return", "show the boot prompt once after ATGBOOT5, not again for a lone return",
                [&m] { m.Faults.NoPromptOnLoneReturn = true; });
  // Only stored here; main checks that the folder exists before it starts serving, and does not
  // create it.
  parser.Value("--save-hex", "DIR", "save every upload in DIR (boot.hex, main.hex, ...)",
               [&o](const std::string& v) { o.SaveHexDir = v; });
  parser.Value("--account", "FILE", "keep FILE up to date with what the modem holds (below)",
               [&o](const std::string& v) { o.AccountFile = v; });
  // Sets only the link's flag. CheckModemSimOptions copies it to the modem, so one switch paces
  // both directions.
  parser.Switch("--pace", "send answers at the line rate of 115200 baud instead of all at once", [&o] { o.Pace = true; });
  parser.Value("--replay", "FILE", "play the modem of a trace (pelmora-flash --record FILE) instead of a virtual modem",
               [&o](const std::string& v) { o.ReplayFile = v; });
  parser.Switch("--fast", "with --replay, answer at once instead of at the recorded delays", [&o] { o.Fast = true; });
  return parser;
}

void CheckModemSimOptions(ModemSimOptions& o) {
  // Done before the checks and without a condition: o.Pace is the master value and overwrites
  // whatever o.Modem.Pace held.
  o.Modem.Pace = o.Pace;
  // An empty PATH counts as a missing one, since both leave Link empty.
  if (o.Link.empty()) throw UsageError("--link PATH is required");
  // Tested after parsing so that --fast may stand before or after --replay on the command line.
  if (o.Fast && o.ReplayFile.empty()) throw UsageError("--fast: only with --replay FILE");
}
