#include "frontends/command_line.h"

#include <algorithm>
#include <cctype>
#include <ostream>
#include <span>

#include "messages/locale_text.h"
#include "messages/own_text.h"
#include "payload/debug_switch.h"
#include "payload/payload_format.h"
#include "platform/file_system.h"
#include "platform/program_file.h"
#include "platform/system_help.h"

namespace {

// The first argument may be the debug switch, which belongs to the application alone.
std::span<const std::string> OptionArgs(const std::vector<std::string>& args) {
  // The span only views args, so the vector must outlive it.
  std::span<const std::string> all(args);
  return !all.empty() && IsDebugSwitch(all[0]) ? all.subspan(1) : all;
}

// "Open with" and a file dropped onto the program hand over the file alone.
bool TakeFileArgument(std::span<const std::string> optionArgs, ProgramOptions& options) {
  if (optionArgs.size() != 1 || IsDebugSwitch(optionArgs[0])) return false;
  const std::string& path = optionArgs[0];
  if (path.empty() || path[0] == '-' || !FileExists(path) || !NonRegularFileKind(path).empty()) return false;
  options.FirmwareFile = path;
  return true;
}

constexpr const char* Description = TrLater(
    R"(Upgrades the firmware of a Pelmora 56K Strata modem over a serial port. The
firmware travels inside this program file, or inside the file --firmware
names. The program searches COM1 to COM4, shows what it found, and flashes the
modem that is ticked when "FLASH!" is pressed.

  /kx, /KX              debug mode (first argument only): extra log lines, a
                        dump of the build settings, and the modem's output
                        during uploads
  FILE                  alone (or alone after /kx): the same as --firmware FILE,
                        as a desktop's "Open with" and drag and drop give it
)");

// The exit statuses, the same on every system.
constexpr const char* ExitStatusHelp = TrLater(
    R"(--info answers 0 when every member is intact, 2 when one is damaged, 4 when
nothing is carried. --dry-run answers as the flash would for what it can see:
0 it would flash, 1 no modem, 2 damaged firmware, 3 a refused country, 4 no
firmware.

Exit status (headless):
  0  the run reached the modem reset, every upload was sent, no programming
     failure was reported, and the modem's code was heard starting after the
     last upload
  1  no modem was found
  2  the modem was not flashed: the flash run failed, the question was answered
     no (or could not be asked), a signal stopped the run, or the command line
     was wrong
  3  the modem was refused: this utility is not for its country
  4  a run-time error stopped the program (its text is on stderr), the line to
     the modem was lost, or the program carries no firmware and no
     --firmware FILE was given
  5  an internal error: a fault of the program (its text is on stderr)
Any run that ends with a status but 0 ends stderr with one verdict line: what
became of the modem and whether running the utility again recovers it (a
refused command line gets its usage text instead).
In the window the exit status is 0.
)");

// An own text as the terminal shows it: the help and the usage errors go out as they are.
std::string Say(const std::string& cp1252) { return LocaleText::Current().FromCp1252(cp1252); }

}  // namespace

cli::Parser ProgramOptionsParser(ProgramOptions& options, const std::string& program) {
  cli::Parser parser(program, {program + " [/kx | /KX] [options]"});
  parser.Translate = [](const char* english) { return Say(Tr(english)); };
  parser.Description = Say(Tr(Description));
  // The system's own paragraphs are marked where they are written, and translated here.
  parser.Epilogue = Say(Tr(WindowHelpText())) + "\n" + Say(Tr(ExitStatusHelp)) + "\n" + Say(Tr(PortHelpText()));
  parser.VersionLines = {PayloadFormatLine()};
  for (std::size_t n = 0; n < options.PortPaths.size(); ++n) {
    const std::string com = "COM" + std::to_string(n + 1);
    parser.NonEmptyValue("--com" + std::to_string(n + 1), "PATH",
                         Say(Fill(Tr("the device {1} stands for (default: the machine's port list)"), {com})),
                         [&options, n](const std::string& path) { options.PortPaths[n] = path; });
  }
  parser.NonEmptyValue("--firmware", "FILE",
                       Say(Tr("flash the firmware FILE carries (a utility made by pelmora-pack) instead of "
                       "this program's own; FILE is only read")),
                       [&options](const std::string& path) { options.FirmwareFile = path; });
  parser.NonEmptyValue("--port", "PATH", Say(Tr("flash the modem on PATH: it is COM1, the other rows have no device")),
                       [&options](const std::string& path) { options.Port = path; });
  parser.NonEmptyValue("--select", "N",
                       Say(Tr("headless: after the search, flash the modem on COMn (1 to 4) instead of the "
                       "one the search ticked")),
                       [&options](const std::string& value) {
                         if (value.size() != 1 || value[0] < '1' || value[0] > '4') {
                           throw cli::UsageError(Fill(Say(Tr("--select takes a port number from 1 to 4, not '{1}'")), {value}));
                         }
                         options.Select = value[0] - '0';
                       });
  parser.Switch("--list-ports", Say(Tr("print the devices COM1 to COM4 stand for, one row a line, and exit")),
                [&options] { options.ListPorts = true; });
  parser.Switch("--headless",
                Say(Tr("no window, even when a display is there: the event log goes to stdout as it "
                "grows, with \"COMn: <text>\" for each port's finding; the upload progress, "
                "messages and errors go to stderr")),
                [&options] { options.Headless = true; });
  parser.Switch("--yes, -y", Say(Tr("headless: flash the ticked modem without asking")),
                [&options] { options.AssumeYes = true; });
  parser.Switch("--json",
                Say(Tr("headless (implies --headless): stdout carries one JSON object a line instead "
                "of text, the outcome last")),
                [&options] {
                  options.Json = true;
                  options.Headless = true;
                });
  parser.NonEmptyValue("--record", "FILE",
                       Say(Tr("write the run's trace to FILE: every byte each way on the serial lines with its "
                       "time, the steps, the log lines and the outcome (see \"When a flash fails\" in "
                       "the README); the uploads go in as their length and SHA-256 alone")),
                       [&options](const std::string& path) {
                         // "--record --headless" would record into a file of that name.
                         if (path[0] == '-') {
                           throw cli::UsageError(Fill(Say(Tr("--record needs a file name, not '{1}' (a file whose name "
                                                             "begins with '-' is named ./{1})")),
                                                      {path}));
                         }
                         options.RecordFile = path;
                       });
  parser.Switch("--record-uploads", Say(Tr("with --record, put the uploads' bytes in the trace as well")),
                [&options] { options.RecordUploads = true; });
  parser.NonEmptyValue("--explain", "FILE", Say(Tr("print the trace FILE (made by --record) as a timeline and exit")),
                       [&options](const std::string& path) { options.ExplainFile = path; });
  parser.Switch("--info",
                Say(Tr("print what the firmware carries (product, models, language, countries, each "
                       "member's size, SHA-256 and integrity) and exit, touching no port")),
                [&options] { options.Info = true; });
  parser.Switch("--dry-run",
                Say(Tr("headless (implied): search and check the modem's country and every member as "
                       "a flash would, then say what would be flashed and stop before flash mode")),
                [&options] {
                  options.DryRun = true;
                  options.Headless = true;
                });
  parser.Words([](const std::string& word) {
    if (IsDebugSwitch(word)) {
      throw cli::UsageError(Fill(Say(Tr("the debug switch {1} must be the first argument")), {word}));
    }
    throw cli::UsageError(
        Fill(Say(Tr("unexpected argument '{1}' (the debug switch is /kx or /KX, as the first argument)")), {word}));
  });
  return parser;
}

std::string FirmwareSource(const ProgramOptions& options) {
  return options.FirmwareFile.empty() ? ProgramFile() : options.FirmwareFile;
}

void CheckProgramOptions(const ProgramOptions& options) {
  if (options.RecordUploads && options.RecordFile.empty()) {
    throw cli::UsageError(Say(Tr("--record-uploads is only for a run with --record FILE")));
  }
  for (std::size_t n = 0; n < options.PortPaths.size(); ++n) {
    if (!options.Port.empty() && !options.PortPaths[n].empty()) {
      throw cli::UsageError(Say(Fill(Tr("--port and --com{1} cannot be used together (--port makes its device COM1 "
                                        "and leaves the other rows without one)"),
                                     {std::to_string(n + 1)})));
    }
  }
}

std::optional<int> ReadProgramOptions(cli::Parser& parser, const std::vector<std::string>& args,
                                      ProgramOptions& options, std::ostream& out, std::ostream& err) {
  options.AppArgs = args;
  const std::span<const std::string> optionArgs = OptionArgs(args);
  if (TakeFileArgument(optionArgs, options)) return std::nullopt;
  try {
    switch (parser.Parse(optionArgs)) {
      case cli::Parser::Request::Help:
        // Already in the terminal's character set.
        out << parser.HelpText();
        return 0;
      case cli::Parser::Request::Version:
        out << parser.VersionText();
        return 0;
      case cli::Parser::Request::Run:
        break;
    }
    CheckProgramOptions(options);
  } catch (const cli::UsageError& e) {
    options.UsageProblem = e.what();
    // The parser stops at the first problem, which may stand before --json.
    const auto end = std::find(optionArgs.begin(), optionArgs.end(), "--");
    if (std::find(optionArgs.begin(), end, "--json") != end) options.Json = options.Headless = true;
    return parser.Refuse(e.what(), err);
  }
  return std::nullopt;
}

std::string ProgramFileName() {
  std::string name = ProgramFile();
  name.erase(0, name.find_last_of("/\\") + 1);
  return name;
}

std::string RunProgramName() {
  std::string name = ProgramFileName();
  // Windows' programs are named with their suffix, and run without it.
  if (name.size() > 4) {
    std::string suffix = name.substr(name.size() - 4);
    std::transform(suffix.begin(), suffix.end(), suffix.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (suffix == ".exe") name.resize(name.size() - 4);
  }
  return name.empty() ? "pelmora-flash" : name;
}

ProgramOptions ParseProgramOptions(const std::vector<std::string>& args) {
  ProgramOptions options;
  cli::Parser parser = ProgramOptionsParser(options);
  options.AppArgs = args;
  if (TakeFileArgument(OptionArgs(args), options)) return options;
  options.Request = parser.Parse(OptionArgs(args));
  if (options.Request == cli::Parser::Request::Run) CheckProgramOptions(options);
  return options;
}
