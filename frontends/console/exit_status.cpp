#include "frontends/console/exit_status.h"

ExitStatus ExitStatusOf(const RunOutcome& outcome) {
  if (outcome.Refused) return ExitRefused;
  if (outcome.NoModemFound) return ExitNoModem;
  const bool flashed = outcome.FlashStarted && outcome.RunEnded && outcome.ReachedReset &&
                       outcome.UploadsExpected > 0 && outcome.UploadsSent == outcome.UploadsExpected &&
                       !outcome.ProgrammingFailed && outcome.StartCodeStage != 0 &&
                       outcome.LastStartCode == StartCodeAnswer::Starting;
  return flashed ? ExitFlashed : ExitNotFlashed;
}
