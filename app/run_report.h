#pragma once
// What a run did to the modem, worked out from the run's record alone: the exit status, the
// stages the modem holds, what the run can truly say it holds, and one sentence in plain words on
// what became of the modem and whether running the utility again mends it. Every report of a run
// (the headless verdict line and exit status, the JSON outcome) comes from here.
#include <array>
#include <string>
#include <vector>

#include "app/run_outcome.h"

enum ExitStatus : int {
  ExitFlashed = 0,        // both codes went out whole, the new code started, the reset left whole
  ExitNoModem = 1,        // the search found no modem to flash
  ExitNotFlashed = 2,     // the flash run failed, or nothing was flashed (declined, stopped, bad options)
  ExitRefused = 3,        // the modem is not one this utility may flash
  ExitRunTimeError = 4,   // a run-time error or a lost line stopped the program
  ExitInternalError = 5,  // a fault of the program stopped it (a broken invariant, not the system)
};

// How the run ended, beside what the record holds.
enum class RunEnding {
  Normal,        // the sequencer ended it (step 99, the refusal, or nothing to flash)
  RunTimeError,  // a run-time error stopped a step
  Stopped,       // the user or a signal stopped the program
  Declined,      // nobody said yes to flashing
  InternalError, // a fault of the program stopped a step
};

// What the report says the modem holds. Where the modem's words leave it open (a verdict it
// never gave, a start it reported without the code) the report says Unsure and repeats the words.
enum class ModemClaim {
  Old,         // nothing was written: it holds the code it had
  BootOnly,    // the new boot code, not the main code
  New,         // both codes, whole, and the new code started
  Incomplete,  // a stage's programming began and its code did not arrive whole
  Unsure,      // the run cannot tell: the sentence says what the modem said
};

struct RunEnd {
  RunEnding Ending = RunEnding::Normal;
  int Port = 0;             // the selected COM number, 0 when none
  std::string Device;       // what it stands for, "" when unknown
  std::string StopCause;    // "stopped by a signal (SIGTERM)"; "" for the plain words
  std::string Program;      // the name the user ran the program by, for the advice; "" for pelmora-flash
  // The rows the command line named (--port, --comN): one of them that is not there is the
  // answer to a search that found nothing.
  std::array<bool, 4> NamedPorts{};
};

struct RunReport {
  ExitStatus Status = ExitNotFlashed;
  bool Flashed = false;
  ModemClaim Claim = ModemClaim::Old;
  bool ClaimsReset = false;  // the sentence says the final reset reached the modem
  bool DeniesReset = false;  // the sentence says the final reset was not sent
  // The stages whose whole file was accepted by the port and whose verdict was heard as
  // programmed ("boot", "main").
  std::vector<std::string> Stages;
  // "COM2 (/dev/ttyUSB0) was not flashed: ..." without a full stop, in UTF-8.
  std::string Verdict;
};

// languageIndex: the verdict's language (English for the JSON answer and the trace, which scripts
// read); a catalogue text it quotes is in the same language, as the log shows it.
RunReport ReportRun(const RunOutcome& outcome, const RunEnd& end, int languageIndex = 1);
// "the modem reports country 016 (Germany); this utility is built for 000 (US/Canada)", in the
// language of languageIndex (UTF-8).
std::string CountryRefusalDetail(const RunOutcome& outcome, int languageIndex);

// The verdict as a sentence, as a failed run's last word says it.
inline std::string VerdictSentence(const RunReport& report) { return report.Verdict + "."; }
// The exit status of a run the sequencer ended by itself.
inline ExitStatus ExitStatusOf(const RunOutcome& outcome) { return ReportRun(outcome, {}).Status; }
