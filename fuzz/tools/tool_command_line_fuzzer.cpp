// The command lines of the tools (pelmora-pack, pelmora-lz, pelmora-modem-sim) from arbitrary
// bytes: the first byte picks the tool, the rest are the arguments, split at NUL bytes. Reading
// them touches no file. Whatever comes in is read, answered (help, version) or refused with a
// usage error or, for the packer, a text Windows-1252 cannot hold; what was read stays within what
// each option allows.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "cli/command_line_parser.h"
#include "tools/lz/lz_command_line.h"
#include "tools/modem_sim/modem_sim_options.h"
#include "tools/pack/pack_command_line.h"

namespace {

// What every parser answers alike: the run goes on with nothing written, or help or version on
// out (0), or a refusal on err naming the program (2).
bool ParsedAlike(cli::Parser& parser, const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const std::optional<int> status = parser.ParseOrAnswer(args, out, err);
  if (!status) {
    if (!out.str().empty() || !err.str().empty()) std::abort();
    return true;
  }
  if (*status == 0) {
    if (out.str().empty() || !err.str().empty()) std::abort();
  } else if (*status == cli::ExitUsage) {
    if (!out.str().empty() || err.str().rfind(parser.Program() + ": ", 0) != 0) std::abort();
  } else {
    std::abort();
  }
  return false;
}

void Pack(const std::vector<std::string>& args) {
  PackCommand command;
  cli::Parser parser = PackCommandParser(command);
  try {
    if (!ParsedAlike(parser, args)) return;
  } catch (const PackRefused&) {
    return;
  }
  const PayloadTrailer& t = command.Trailer;
  if (t.Language > 4 || t.BootLength != 0 || t.MainLength != 0 || !t.Ati3Response.empty()) std::abort();
}

void Lz(const std::vector<std::string>& args) {
  std::vector<std::string> words;
  bool force = false;
  cli::Parser parser = LzCommandParser(words, force);
  if (!ParsedAlike(parser, args)) return;
  try {
    const LzCommand command = LzCommandFromWords(words);
    const std::size_t files = words.size() - 1;
    if (command.In != words[1]) std::abort();
    switch (command.Command) {
      case LzCommand::Kind::Expand:
        if (words[0] != "expand" || files > 2 || (files == 2 ? command.Out != words[2] : !command.Out.empty())) std::abort();
        break;
      case LzCommand::Kind::Compress:
        if (words[0] != "compress" || files != 2 || command.Out != words[2]) std::abort();
        break;
      case LzCommand::Kind::List:
        if (words[0] != "list" || files != 1 || !command.Out.empty()) std::abort();
        break;
    }
  } catch (const cli::UsageError&) {
  }
}

void ModemSim(const std::vector<std::string>& args) {
  ModemSimOptions options;
  cli::Parser parser = ModemSimOptionsParser(options);
  if (!ParsedAlike(parser, args)) return;
  try {
    CheckModemSimOptions(options);
  } catch (const cli::UsageError&) {
    // The only refusals: no --link, and --fast without --replay.
    if (!options.Link.empty() && !(options.Fast && options.ReplayFile.empty())) std::abort();
    return;
  }
  const VirtualModemOptions& m = options.Modem;
  if (options.Link.empty() || m.Pace != options.Pace) std::abort();
  if (m.CountryCode < 0 || m.CountryCode > 999 || m.BootUploads < 0 || m.BootUploads > 1000) std::abort();
  if (m.CtsHoldMs < 0 || m.CtsHoldMs > 60000 || (m.CtsHoldMs != 0 && m.CtsHoldEvery == 0)) std::abort();
  if (m.Faults.DropAfterBytes < -1) std::abort();
  const auto known = [](const std::string& command) {
    const auto& all = KnownCommands();
    return std::find(all.begin(), all.end(), command) != all.end();
  };
  for (const auto& [command, ms] : m.Faults.LateOn) {
    if (ms < 0 || ms > 3600000 || !known(command)) std::abort();
  }
  for (const auto* faults : {&m.Faults.SilentOn, &m.Faults.ErrorOn}) {
    for (const std::string& command : *faults) {
      if (!known(command)) std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::vector<std::string> args;
  if (size > 1) args.emplace_back();
  for (std::size_t i = 1; i < size; ++i) {
    if (data[i] == 0) {
      args.emplace_back();
    } else {
      args.back() += static_cast<char>(data[i]);
    }
  }
  switch (data[0] % 3) {
    case 0: Pack(args); break;
    case 1: Lz(args); break;
    default: ModemSim(args); break;
  }
  return 0;
}
