/*
 * Words the end of a run as one sentence: which modem, whether it was flashed, what happened and
 * what to do next. VerdictSentence settles a refusal, a search without a modem and a run that
 * never started by itself, then asks RunFlashed about success. What remains goes to Verdict, which
 * tells the cases apart by the upload counts, the stage of the start code and its answer. Nothing
 * is stored between calls.
 */
#include "app/run_verdict.h"

// All conditions must hold together. UploadsExpected has to be above 0, or a run that uploaded
// nothing would pass this part as 0 sent of 0 expected; 1 sent of 2 expected fails.
bool RunFlashed(const RunOutcome& o) {
  return o.FlashStarted && o.RunEnded && o.ReachedReset && o.UploadsExpected > 0 &&
         o.UploadsSent == o.UploadsExpected && !o.ProgrammingFailed && o.StartCodeStage != 0 &&
         o.LastStartCode == StartCodeAnswer::Starting;
}

namespace {

const char* const Again = "running pelmora-flash again flashes it again";

std::string WhatTheCodeSaid(StartCodeAnswer answer, const char* stage) {
  const std::string after = std::string(" after the ") + stage + " upload";
  switch (answer) {
    case StartCodeAnswer::Corrupt:
      return "the boot loader reported the main code corrupt" + after;
    case StartCodeAnswer::Missing:
      return "the boot loader reported the main code missing" + after;
    case StartCodeAnswer::CommandMode:
      return "the modem answered from its command mode" + after + ", so the new code did not take";
    case StartCodeAnswer::None:
      return "the modem did not answer" + after;
    case StartCodeAnswer::Starting:
      break;
  }
  return "the modem code started" + after;
}

// What happened to the modem, then whether another run recovers it.
std::string Verdict(const RunOutcome& o, RunEnding ending, std::string_view stopCause) {
  const std::string stopped = stopCause.empty() ? "the run was stopped" : "the run was " + std::string(stopCause);
  const std::string cause = ending == RunEnding::RunTimeError ? "a run-time error stopped the run"
                            : ending == RunEnding::Stopped   ? stopped
                                                             : "";
  // Puts the cause and a semicolon in front, as in "the run was stopped; nothing was written to
  // it"; a normal ending has no cause and the text passes unchanged.
  auto because = [&cause](const std::string& what) { return cause.empty() ? what : cause + "; " + what; };

  // With no upload expected, the wording turns only on whether the boot loader was entered,
  // because the old code then needs a power cycle to start.
  if (o.UploadsExpected == 0) {
    if (!o.EnteredBootLoader) {
      return because("nothing was written to it, and the modem still runs its old code; running pelmora-flash again is safe");
    }
    return because("nothing was written to it: the run ended with the modem in its boot loader, its old code intact; "
                   "switching it off and on starts that code, and running pelmora-flash again flashes it");
  }
  // Stage 0 is read as an upload cut short, 2 as the main stage and any other value as the boot
  // stage.
  if (o.StartCodeStage == 0) {
    return because("the run ended during the upload, and the modem waits in its boot loader with incomplete code; " +
                   std::string(Again));
  }
  const bool afterMain = o.StartCodeStage == 2;
  const StartCodeAnswer answer = o.LastStartCode;
  // Corrupt and Missing are left to the next branch: they are the boot loader's words about the
  // main code, so the boot code still counts as written.
  if (!afterMain && answer != StartCodeAnswer::Starting && answer != StartCodeAnswer::Corrupt &&
      answer != StartCodeAnswer::Missing) {
    return because(WhatTheCodeSaid(answer, "boot code") +
                   ", and the main code was not flashed; switch the modem off and on, then " + Again);
  }
  if (!afterMain) {
    return because("the boot code was written but the main code was not, and the modem waits in its boot loader; " +
                   std::string(Again));
  }
  if (answer == StartCodeAnswer::Starting) {
    // Named ahead of a missing upload when both apply.
    if (o.ProgrammingFailed) {
      return because("the boot loader reported a programming failure (\"Flash programming was not successful.\"), "
                     "though the modem code started afterwards; " + std::string(Again));
    }
    if (o.UploadsSent != o.UploadsExpected) {
      return because("an upload did not complete, though the modem code started afterwards; " + std::string(Again));
    }
    return because("the modem code started after the main upload, but the final reset was not sent; " +
                   std::string(Again));
  }
  if (answer == StartCodeAnswer::None) {
    return because(WhatTheCodeSaid(answer, "main") + "; switch the modem off and on, then " + Again);
  }
  // Starting and None have returned above, so the modem did answer here and the advice leaves out
  // the power cycle.
  return because(WhatTheCodeSaid(answer, "main") + "; " + Again);
}

}  // namespace

std::string VerdictSentence(const RunOutcome& o, RunEnding ending, int port, std::string_view device,
                            std::string_view stopCause) {
  std::string subject = port >= 1 ? "COM" + std::to_string(port) : std::string("the modem");
  if (port >= 1 && !device.empty()) subject += " (" + std::string(device) + ")";
  if (o.Refused) {
    return subject + " was not flashed: this utility is not meant for that modem (\"Incorrect flash utility for "
                     "modem.\"); nothing was written to it and it still runs its old code; running this utility "
                     "again will not change that, one made for the modem is needed";
  }
  if (o.NoModemFound) {
    return "no modem was flashed: none answered on COM1 to COM4, and nothing was written to any; connect and switch "
           "on the modem, then run pelmora-flash again";
  }
  if (!o.FlashStarted) {
    // An empty stop cause becomes "stopped", so that the sentence does not break off after "was".
    const std::string why = ending == RunEnding::RunTimeError ? "a run-time error stopped the program"
                            : ending == RunEnding::Stopped    ? "the program was " + std::string(stopCause.empty() ? "stopped" : stopCause)
                                                              : "the flash was not started";
    return subject + " was not flashed: " + why +
           " before anything was written to it, and it still runs its old code; running pelmora-flash again is safe";
  }
  if (RunFlashed(o) && ending == RunEnding::Normal) return subject + " was flashed: its new code started";
  return subject + " was not flashed: " + Verdict(o, ending, stopCause);
}
