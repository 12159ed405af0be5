#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "modem/flash_mode.h"
#include "modem/modem_commands.h"
#include "modem/port_probe.h"
#include "state/flash_step.h"

// What one stage (boot code or main code) did to the modem, written by the steps as it happens.
struct StageRecord {
  bool Planned = false;            // the run set out to flash this stage
  bool FlashModeEntered = false;   // the boot loader's prompt was heard for it
  bool ModelRefused = false;       // the boot loader's model is not the one this code is for
  // The boot loader said "Prog HEX": from here on it erases and programs, so the code it held is
  // gone until an upload of this stage arrives whole.
  bool ProgrammingStarted = false;
  // "AT{A}" went out and nothing came back in time: the loader may have begun all the same.
  bool ProgrammingUnanswered = false;
  std::uint64_t FileBytes = 0;     // the HEX file's size
  std::uint64_t BytesHanded = 0;   // bytes of the file handed to the port
  std::uint64_t BytesDrained = 0;  // of those, bytes that had left the driver when the upload ended
  bool UploadEnded = false;        // the transfer's finish event ran
  bool UploadFailed = false;       // the transfer's error event ran
  bool LoaderGaveUp = false;       // "No RX data timeout" heard before the whole file had left
  // Its prompt heard before the whole file had left: the loader started afresh and took none of
  // it, so the code it held stays.
  bool LoaderRestarted = false;
  bool VerdictRead = false;        // the verdict step took the loader's report
  UploadVerdictAnswer Verdict = UploadVerdictAnswer::None;
  bool VerdictLate = false;        // the failure report came after the wait, before "ATGM"
  bool StartCodeAsked = false;     // "ATGM" went out after the upload (or after the model refusal)
  StartCodeAnswer StartCode = StartCodeAnswer::None;

  // Every byte of the file left the port, with no error and no give-up on the way.
  bool WholeFileAccepted() const {
    return UploadEnded && !UploadFailed && !LoaderGaveUp && !LoaderRestarted && FileBytes > 0 &&
           BytesDrained == FileBytes;
  }
  // The whole file went out and the loader reported success, or said nothing (it does not always
  // report) and then answered the start command: a line that buffers what it is given tells
  // nothing of what arrived, and a hang-up before that answer may have cut the file anywhere.
  bool Programmed() const {
    if (!WholeFileAccepted() || !VerdictRead) return false;
    if (Verdict == UploadVerdictAnswer::Successful) return true;
    return Verdict == UploadVerdictAnswer::None && StartCodeAsked && BootLoaderAnswered(StartCode);
  }
};

// A moment of the run: when (loop clock) and in which step.
struct RunMoment {
  FlashStep Step = FlashStep::StartUp;
  std::int64_t AtMs = 0;
  std::string Why;  // the line failure's text; empty for a stop
};

// What a search and a flash run came to: the facts the steps found, as they found them. The
// verdict, the exit status and the stages a report lists are worked out from this alone
// (ReportRun). Reset at every step 0.
struct RunOutcome {
  bool NoModemFound = false;      // step 5 found none
  bool FlashStarted = false;      // step 21 began a run
  bool CountryAsked = false;      // the country query went out
  bool CountryAnswered = false;   // the modem answered it with a country code
  bool Refused = false;           // the country check refused the modem
  std::string CountryReported;    // the country code the modem named ("016"); "" when none
  std::vector<int> CountriesBuiltFor;  // the countries the trailer allows, by index
  bool NoFirmware = false;        // the program file (or --firmware's) carries no firmware
  std::string NoFirmwareFile;     // --firmware's file that carries none; "" for the program itself
  bool DryRun = false;            // the run was to stop before flash mode
  bool WouldFlash = false;        // a dry run passed every check a flash makes before flash mode
  // The integrity check's failure code that stopped the run (0: none failed).
  int IntegrityFailure = 0;
  StageRecord Boot;
  StageRecord Main;
  // The reset command was handed to the port whole. It went out unless the line failed after.
  bool ResetHanded = false;
  bool RunEnded = false;          // step 99 ran after a flash run
  FlashStep LastStep = FlashStep::StartUp;  // the last step the flash run entered
  // The line failed under the run (a hang-up, an unplugged adapter); the first time only.
  std::optional<RunMoment> LineLost;
  // The user or a signal asked the run to stop.
  std::optional<RunMoment> StopRequested;
  // The texts of the errors the probe's and the flash steps' guarded blocks caught, in order. The
  // log says only what the user needs; these say why.
  std::vector<std::string> CaughtErrors;
  // The ports of this search that could not be opened, in the order they were probed.
  std::vector<PortOpenFailure> PortFailures;
  // Ports that answered AT but not as the modem this utility is for.
  std::vector<int> ForeignModems;

  bool ResetSent() const { return ResetHanded && !LineLost; }
  StageRecord& Stage(bool boot) { return boot ? Boot : Main; }
  const StageRecord& Stage(bool boot) const { return boot ? Boot : Main; }
};

// Where a run stands, as the front ends follow it.
enum class RunState {
  Searching,      // start-up and the probes
  AwaitingFlash,  // step 20 rests: "&FLASH!" starts a run
  Flashing,       // a flash run is on
  Ended,          // step 99 has ended a flash run or a search that found no modem
};
