#pragma once
// The command steps of a flash run on the modem of SelectedPort: into the boot loader, the model
// check, programming mode, restarting the modem's code, and the final settings rewrite and reset.
class TForm1;

// Brings the modem into its boot loader (a modem whose code is damaged sits there already).
// True with the port open; false after logging why. Errors of the line are caught and logged.
bool EnterFlashMode(TForm1& form);
// Asks the boot loader for its model and compares it with the boot code's (main code's) model
// text; true when they agree or the build ignores the model.
bool CheckBootModel(TForm1& form);
bool CheckMainModel(TForm1& form);
// Asks the boot loader for a HEX upload; true when it waits for one, the port still open.
bool StartHexProgramming(TForm1& form);
// Has the boot loader start the modem's code; sets BootCodeAlive when the loader answered.
void StartModemCode(TForm1& form);
// Has the modem rewrite its two stored settings templates and reset. Awaits no answer; errors of
// the line are caught and logged.
void ResetModem(TForm1& form);
