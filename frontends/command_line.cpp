#include "frontends/command_line.h"

#include <optional>
#include <string_view>

#include "payload/command_line.h"

namespace {

// "--name=value" or "--name value"; returns the value when arg is that option.
std::optional<std::string> OptionValue(const std::vector<std::string>& args, std::size_t& i, std::string_view name) {
  const std::string_view arg = args[i];
  if (arg.substr(0, name.size()) != name) return std::nullopt;
  std::string value;
  if (arg.size() == name.size()) {
    if (i + 1 >= args.size()) throw UsageError(std::string(name) + " needs a value");
    value = args[++i];
  } else if (arg[name.size()] == '=') {
    value = std::string(arg.substr(name.size() + 1));
  } else {
    return std::nullopt;
  }
  if (value.empty()) throw UsageError(std::string(name) + " needs a non-empty value");
  return value;
}

}  // namespace

ProgramOptions ParseProgramOptions(const std::vector<std::string>& args) {
  ProgramOptions options;
  options.AppArgs = args;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (i == 0 && IsDebugSwitch(arg)) continue;
    if (arg == "--help" || arg == "-h") {
      options.Help = true;
      continue;
    }
    if (arg == "--headless") {
      options.Headless = true;
      continue;
    }
    if (arg == "--yes" || arg == "-y") {
      options.AssumeYes = true;
      continue;
    }
    bool matched = false;
    for (int n = 1; n <= 4 && !matched; ++n) {
      if (auto path = OptionValue(args, i, "--com" + std::to_string(n))) {
        options.PortPaths[static_cast<std::size_t>(n - 1)] = *path;
        matched = true;
      }
    }
    if (matched) continue;
    if (auto dir = OptionValue(args, i, "--screenshot-dir")) {
      options.ScreenshotDir = *dir;
      continue;
    }
    if (IsDebugSwitch(arg)) throw UsageError("the debug switch " + arg + " must be the first argument");
    if (!arg.empty() && arg[0] == '-') throw UsageError("unknown option " + arg);
    throw UsageError("unexpected argument '" + arg + "' (the debug switch is /kx or /KX, as the first argument)");
  }
  return options;
}

std::string UsageText() {
  return R"(Usage: pelmora-flash [/kx | /KX] [options]

Upgrades the firmware of a Pelmora 56K Strata modem over a serial port. The firmware
travels inside this program file. The program searches COM1 to COM4, shows what it
found, and flashes the modem that is ticked when "FLASH!" is pressed.

  /kx, /KX          debug mode (first argument only): extra log lines, a dump of the
                    build settings, and the modem's output during uploads
  --com1=PATH       the device COM1 stands for (default /dev/ttyS0); likewise
  --com2=PATH ..    --com2 (/dev/ttyS1), --com3 (/dev/ttyS2), --com4 (/dev/ttyS3),
  --com4=PATH       for example --com2=/dev/ttyUSB0
  --headless        no window, even when a display is there: the event log goes to
                    stdout as it grows, with "COMn: <text>" for each port's finding
                    and the upload progress; messages and errors go to stderr
  --yes, -y         headless: flash the ticked modem without asking
  --help, -h        this text

The window opens when DISPLAY or WAYLAND_DISPLAY names a display that answers and
--headless is not given; otherwise the program runs headless. Headless, after the search it asks on the
terminal "Flash the modem on COMn? [y/N]"; with no terminal on stdin and no --yes it
flashes nothing.

Exit status (headless):
  0  the run reached the modem reset, every upload was sent, and no programming
     failure was reported
  1  no modem was found
  2  the modem was not flashed: the flash run failed, the question was answered
     no (or could not be asked), or the command line was wrong
  3  the modem was refused: this utility is not for its country
  4  a run-time error stopped the program (its text is on stderr)
In the window the exit status is 0.

The user running the program needs access to the serial devices: on most systems
that means membership of the dialout group.
)";
}
