#pragma once
// The options of pelmora-flash. Everything after the program name is also handed on to the
// application unchanged: only its first argument counts there ("/kx" or "/KX" is debug mode).
#include <array>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "cli/command_line_parser.h"

struct ProgramOptions {
  bool Headless = false;
  bool AssumeYes = false;
  bool Json = false;  // headless, stdout as JSON objects
  // The devices --comN names for COM1..COM4 as typed; empty where the machine's own port list gives
  // the device.
  std::array<std::string, 4> PortPaths;
  // --port: this device is COM1 and the other rows have none.
  std::string Port;
  // --select N: after the search, the modem on COMn is the one flashed; 0 when not given.
  int Select = 0;
  // --list-ports: print the COM mapping and exit.
  bool ListPorts = false;
  std::vector<std::string> AppArgs;
  // The file whose payload is flashed instead of the program's own; empty: the program's own.
  std::string FirmwareFile;
  // --record FILE: the run's trace; --record-uploads: with the uploads' bytes in it.
  std::string RecordFile;
  bool RecordUploads = false;
  // --explain FILE: print the trace's timeline and exit.
  std::string ExplainFile;
  // --info: print what the firmware source carries and exit, touching no port.
  bool Info = false;
  // --dry-run: search and check as a flash would, and stop before flash mode.
  bool DryRun = false;
  cli::Parser::Request Request = cli::Parser::Request::Run;
  // Why the command line was refused (ReadProgramOptions); empty when it was not.
  std::string UsageProblem;
};

// pelmora-flash's options, declared on a parser that writes into options. A development program
// built on the same run may declare more on it.
cli::Parser ProgramOptionsParser(ProgramOptions& options, const std::string& program = "pelmora-flash");
// The name the running program was started under, as a usage line names it ("pelmora-flash-cli",
// a vendor's "P56UPD"); "pelmora-flash" when it cannot be told.
std::string RunProgramName();
// The name of the program's file as the user ran it ("strata-upgrade.exe"); "" when not known.
std::string ProgramFileName();

// args: the arguments after the program name; a first argument "/kx" or "/KX" is left to the
// application. The only other argument, when it names a regular file, is the --firmware FILE:
// the file a desktop opens the program with, or dropped onto it. Returns the exit status when the program is done (help, version, bad usage). A
// refused command line leaves its reason in options.UsageProblem, and sets options.Json when
// --json is among the arguments, wherever it stands: a program that asked for JSON reads the
// refusal from stdout as well.
std::optional<int> ReadProgramOptions(cli::Parser& parser, const std::vector<std::string>& args,
                                      ProgramOptions& options, std::ostream& out, std::ostream& err);

// Where the payload is read from, at every start-up and "&Start Over": the --firmware file, or the
// program's own file.
std::string FirmwareSource(const ProgramOptions& options);

// What no single option can check: --port and --comN together. Throws cli::UsageError.
void CheckProgramOptions(const ProgramOptions& options);

// The same without the answers, for a look at what a command line sets. Throws cli::UsageError.
ProgramOptions ParseProgramOptions(const std::vector<std::string>& args);
