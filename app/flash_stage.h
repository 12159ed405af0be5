#pragma once
// The two stages of a flash run, boot code and main code, as one description run twice: which
// steps each takes and where the two differ. The sequencer's stage steps read everything that
// tells them apart from here.
#include "messages/message_catalog.h"
#include "modem/timing.h"
#include "payload/payload_layout.h"
#include "state/flash_step.h"

class FlashSession;

struct FlashStage {
  bool Boot;                 // the boot stage: the first of the two
  PayloadMember Member;
  FlashStep CutOut;          // cut the archive out of the firmware file
  FlashStep Expand;          // expand it into Intel HEX
  FlashStep EnterFlashMode;  // boot loader, model check, "Prog HEX"
  FlashStep Upload;          // the HEX text goes out
  FlashStep Verdict;         // the loader's report and the start of the modem's code
  int UploadPhase;
  MessageId FlashingLine;    // the debug line at the upload's start
  bool (*CheckModel)(FlashSession&);
  // The main stage disables the window's controls again and reads the selection anew.
  bool ReadsSelectionAgain;
  // A modem that cannot be put into flash mode: the boot stage removes its HEX file, the main stage
  // leaves it for the next start-up.
  bool DeletesHexWithoutFlashMode;
  // Refused by the model check: the boot stage restarts the modem's code and goes on to the main
  // code; the main stage ends the run.
  FlashStep AfterModelRefused;
  PauseMs VerdictPause;      // before the modem's code is started
  // After the start: the boot stage goes on only if the loader answered; the main stage always ends.
  bool StartDecides;
};

const FlashStage& BootStage();
const FlashStage& MainStage();
// The stage a step belongs to; the main stage for a step of neither.
const FlashStage& StageOf(FlashStep step);
const FlashStage& StageOf(PayloadMember member);
