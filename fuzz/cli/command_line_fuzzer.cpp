// pelmora-flash's command line from arbitrary bytes: arguments are split at NUL bytes. Whatever
// comes in is either read or refused with a UsageError, and the debug switch is only ever the
// first argument.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "frontends/command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.emplace_back();
    } else {
      args.back() += static_cast<char>(data[i]);
    }
  }
  try {
    const ProgramOptions options = ParseProgramOptions(args);
    if (options.AppArgs != args) std::abort();
    // --port and --comN together never get through to a run (asking for the help or the version
    // answers that and runs nothing).
    if (options.Request == cli::Parser::Request::Run) {
      for (const std::string& path : options.PortPaths) {
        if (!path.empty() && !options.Port.empty()) std::abort();
      }
    }
  } catch (const cli::UsageError&) {
  }
  return 0;
}
