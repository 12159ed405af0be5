#pragma once
// The command steps of a flash run on the modem of SelectedPort: into the boot loader, the model
// check, programming mode, restarting the modem's code, and the final settings rewrite and reset.
#include "modem/caught_error.h"
#include "modem/modem_commands.h"

class FlashSession;

// Brings the modem into its boot loader (a modem whose code is damaged sits there already).
// Done with the port open; not done after logging why. Errors of the line are caught and logged,
// and their text comes back with the outcome.
GuardedOutcome EnterFlashMode(FlashSession& session);
// Asks the boot loader for its model and compares it with the boot code's (main code's) model
// text; true when they agree or the build ignores the model.
bool CheckBootModel(FlashSession& session);
bool CheckMainModel(FlashSession& session);
// Asks the boot loader for a HEX upload; true when it waits for one, the port still open. heard, when
// given, gets the answer (a loader that answered late may be programming all the same).
bool StartHexProgramming(FlashSession& session, HexUploadAnswer* heard = nullptr);
// Has the boot loader start the modem's code; logs and returns what it heard. lateFailure, when
// given, asks for what the loader said since its last answer to be read just before "ATGM" goes
// out: a failure report there is logged and sets it.
StartCodeAnswer StartModemCode(FlashSession& session, bool* lateFailure = nullptr);
// The loader answered: its code is running, or it says the code is corrupt or missing (the main
// stage mends both).
constexpr bool BootLoaderAnswered(StartCodeAnswer answer) {
  return answer == StartCodeAnswer::Starting || answer == StartCodeAnswer::Corrupt ||
         answer == StartCodeAnswer::Missing;
}
// Has the modem rewrite its two stored settings templates and reset. Awaits no answer, so it is
// always done; errors of the line are caught and logged, their text kept in the outcome. handed,
// when given, is set once the whole command has been handed to the port (before the reset pause).
GuardedOutcome ResetModem(FlashSession& session, bool* handed = nullptr);
