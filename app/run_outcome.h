#pragma once
#include <string>
#include <vector>

#include "modem/modem_commands.h"
#include "modem/port_probe.h"

// What a flash run came to, as the sequencer saw it; the headless front end turns it into an exit
// status. Reset at every step 0.
struct RunOutcome {
  bool NoModemFound = false;      // step 5 found none
  bool FlashStarted = false;      // step 21 began a run
  bool Refused = false;           // the country check refused the modem
  int UploadsExpected = 0;        // uploads the payload asks for (boot and/or main)
  int UploadsSent = 0;            // uploads that finished without an error event
  bool ProgrammingFailed = false; // "Flash programming was not successful." was logged
  bool LoaderGaveUp = false;      // the boot loader's "No RX data timeout" stopped an upload
  bool EnteredBootLoader = false; // a stage put the modem into its boot loader
  // The last StartModemCode of the run: the stage it followed (1 boot, 2 main; 0 none yet) and
  // what it heard. The run flashed only if the code was heard starting after the last upload.
  int StartCodeStage = 0;
  StartCodeAnswer LastStartCode = StartCodeAnswer::None;
  bool ReachedReset = false;      // step 90 sent the reset
  bool RunEnded = false;          // step 99 ran after a flash run
  // The texts of the errors the probe's and the flash steps' guarded blocks caught, in order. The
  // log says only what the user needs; these say why.
  std::vector<std::string> CaughtErrors;
  // The ports of this search that could not be opened, in the order they were probed.
  std::vector<PortOpenFailure> PortFailures;
};

// Where a run stands, as the front ends follow it.
enum class RunState {
  Searching,      // start-up and the probes
  AwaitingFlash,  // step 20 rests: "&FLASH!" starts a run
  Flashing,       // a flash run is on
  Ended,          // step 99 has ended a flash run or a search that found no modem
};
