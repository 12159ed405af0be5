#include "app/run_report.h"

#include <string_view>

#include "modem/flash_mode.h"

namespace {

const char* const Again = "running pelmora-flash again flashes it again";
const char* const Safe = "running pelmora-flash again is safe";

std::string StepWords(FlashStep step) {
  switch (step) {
    case FlashStep::StartUp: return "start-up";
    case FlashStep::ProbeCom1:
    case FlashStep::ProbeCom2:
    case FlashStep::ProbeCom3:
    case FlashStep::ProbeCom4:
    case FlashStep::Evaluate: return "the search";
    case FlashStep::WaitForUser: return "the wait for the flash";
    case FlashStep::StartFlashRun: return "the country check";
    case FlashStep::CutOutBoot:
    case FlashStep::ExpandBoot: return "the preparation of the boot code";
    case FlashStep::EnterBootFlashMode: return "the boot code's entry into flash mode";
    case FlashStep::UploadBoot: return "the boot code upload";
    case FlashStep::BootVerdict: return "the boot loader's report on the boot code";
    case FlashStep::BetweenStages: return "the pause between the stages";
    case FlashStep::CutOutMain:
    case FlashStep::ExpandMain: return "the preparation of the main code";
    case FlashStep::EnterMainFlashMode: return "the main code's entry into flash mode";
    case FlashStep::UploadMain: return "the main code upload";
    case FlashStep::MainVerdict: return "the boot loader's report on the main code";
    case FlashStep::Finish: return "the final reset";
    case FlashStep::Failure:
    case FlashStep::EndOfRun: return "the end of the run";
  }
  return "the run";
}

const char* StageName(bool boot) { return boot ? "boot" : "main"; }

// The boot code went out with no report of success, and the main stage then found the boot loader
// reporting a model the main code is not meant for: the loader runs without the new boot code,
// which was erased when its programming began.
bool BootDidNotTake(const RunOutcome& o) {
  const StageRecord& b = o.Boot;
  return b.Planned && !b.ModelRefused && b.ProgrammingStarted && !b.LoaderRestarted && o.Main.ModelRefused &&
         !(b.VerdictRead && b.Verdict == UploadVerdictAnswer::Successful);
}

// A loader that restarted under the upload kept the code it had.
bool IncompleteStage(const RunOutcome& o, bool boot) {
  const StageRecord& s = o.Stage(boot);
  return (s.ProgrammingStarted && !s.WholeFileAccepted() && !s.LoaderRestarted) || (boot && BootDidNotTake(o));
}

// The answer to the start command says the stage's code did not take: the modem answered from
// its command mode, or after the main upload the loader found the main code corrupt or missing.
bool StartDenied(const StageRecord& s, bool boot) {
  if (!s.StartCodeAsked || s.ModelRefused) return false;
  if (s.StartCode == StartCodeAnswer::CommandMode) return true;
  return !boot && (s.StartCode == StartCodeAnswer::Corrupt || s.StartCode == StartCodeAnswer::Missing);
}

// The modem sits in its boot loader: a stage put it there and nothing has started its code since.
bool InBootLoader(const RunOutcome& o) {
  if (o.ResetSent()) return false;
  const StageRecord* last = o.Main.FlashModeEntered ? &o.Main : o.Boot.FlashModeEntered ? &o.Boot : nullptr;
  if (last == nullptr) return false;
  if (!last->StartCodeAsked) return true;
  if (last->ModelRefused) return false;  // the boot loader was told to start the modem's own code
  return last->StartCode != StartCodeAnswer::Starting && last->StartCode != StartCodeAnswer::CommandMode;
}

std::string BytesSent(const StageRecord& s) {
  if (s.FileBytes == 0) return "";
  return " (" + std::to_string(s.BytesDrained) + " of " + std::to_string(s.FileBytes) + " bytes sent)";
}

std::string WhatTheCodeSaid(StartCodeAnswer answer, const char* stage) {
  const std::string after = std::string(" after the ") + stage + " upload";
  switch (answer) {
    case StartCodeAnswer::Corrupt: return "the boot loader reported the main code corrupt" + after;
    case StartCodeAnswer::Missing: return "the boot loader reported the main code missing" + after;
    case StartCodeAnswer::CommandMode:
      return "the modem answered from its command mode" + after + ", so the new code did not take";
    case StartCodeAnswer::None: return "the modem did not answer" + after;
    case StartCodeAnswer::Starting: break;
  }
  return "the modem code started" + after;
}

// Why the run ended where it did, before what became of the modem; empty when the state says it.
std::string Cause(const RunOutcome& o, const RunEnd& end) {
  if (o.LineLost) return "the line was lost during " + StepWords(o.LineLost->Step);
  if (o.StopRequested || end.Ending == RunEnding::Stopped) {
    const std::string how = end.StopCause.empty() ? "stopped" : end.StopCause;
    return "the run was " + how + " during " + StepWords(o.StopRequested ? o.StopRequested->Step : o.LastStep);
  }
  if (end.Ending == RunEnding::RunTimeError) return "a run-time error stopped the run during " + StepWords(o.LastStep);
  if (end.Ending == RunEnding::InternalError) return "an internal error stopped the run during " + StepWords(o.LastStep);
  if (o.IntegrityFailure == -1) {
    return "the firmware file could not be opened (\"Flash data integrity check failed.  Failure code -1\")";
  }
  if (o.IntegrityFailure != 0) {
    return "the firmware this utility carries is damaged (\"Flash data integrity check failed.  Failure code " +
           std::to_string(o.IntegrityFailure) + "\")";
  }
  // The first thing that went wrong, in the order of the run: a failed boot upload also makes the
  // loader's model look wrong to the main stage.
  for (const bool boot : {true, false}) {
    const StageRecord& s = o.Stage(boot);
    if (!s.Planned || (boot && s.ModelRefused)) continue;
    if (s.ModelRefused && BootDidNotTake(o)) {
      return "after the boot code upload the boot loader still reports a model the main code is not meant for, so "
             "the boot code did not take";
    }
    if (s.ModelRefused) return "its boot loader reports a model the main code is not meant for";
    if (s.LoaderGaveUp) return std::string("the boot loader gave up on the ") + StageName(boot) + " code upload" + BytesSent(s);
    if (s.LoaderRestarted) {
      return std::string("the boot loader restarted during the ") + StageName(boot) +
             " code upload and kept the code it had" + BytesSent(s);
    }
    if (s.UploadFailed) return std::string("the ") + StageName(boot) + " code upload did not complete" + BytesSent(s);
    if (s.FlashModeEntered && !s.ProgrammingStarted && !s.ProgrammingUnanswered && !s.UploadEnded) {
      return std::string("the boot loader did not take a HEX upload of the ") + StageName(boot) + " code";
    }
  }
  const StageRecord& first = o.Boot.Planned ? o.Boot : o.Main;
  if ((first.Planned || o.Main.Planned) && !o.Boot.FlashModeEntered && !o.Main.FlashModeEntered) {
    return "the modem could not be put into flash mode";
  }
  return "";
}

// What the modem holds, as far as the run can tell, and the sentence that says so.
struct State {
  ModemClaim Claim = ModemClaim::Old;
  std::string Words;
  bool DeniesReset = false;
};

State OldCode(const RunOutcome& o) {
  std::string advice = Safe;
  if (o.IntegrityFailure == -1) {
    advice = "make the firmware file readable, then run pelmora-flash again";
  } else if (o.IntegrityFailure != 0) {
    advice = "running this copy again will not help: get a new copy of the utility (or name a sound one with "
             "--firmware FILE)";
  } else if (o.Main.ModelRefused) {
    advice = "running this utility again will not change that, one made for the modem is needed";
  }
  if (InBootLoader(o)) {
    return {ModemClaim::Old,
            "nothing was written to it: the modem was left in its boot loader, its old code intact; switching it off "
            "and on starts that code, and " + advice};
  }
  return {ModemClaim::Old, "nothing was written to it, and it still runs its old code; " + advice};
}

State StageState(const RunOutcome& o) {
  const StageRecord& b = o.Boot;
  const StageRecord& m = o.Main;
  if (IncompleteStage(o, false) || IncompleteStage(o, true)) {
    const bool boot = !IncompleteStage(o, false);
    const StageRecord& s = o.Stage(boot);
    const std::string what = s.BytesHanded == 0 && !s.UploadEnded && !s.LoaderGaveUp
                                 ? std::string("the boot loader had begun programming the ") + StageName(boot) +
                                       " code when the run ended"
                                 : std::string("the ") + StageName(boot) + " code did not arrive whole";
    // Told to start its code or reset afterwards, it no longer sits in its boot loader.
    const char* where = InBootLoader(o) ? ", so the modem waits in its boot loader with incomplete code; "
                                        : ", so the modem holds incomplete code; ";
    return {ModemClaim::Incomplete, what + where + Again};
  }
  for (const bool boot : {false, true}) {
    const StageRecord& s = o.Stage(boot);
    if (!s.ProgrammingUnanswered) continue;
    return {ModemClaim::Unsure, std::string("the boot loader did not answer the request to program the ") +
                                    StageName(boot) + " code, and may have begun erasing it; " + Again};
  }
  const auto reportedFailed = [](const StageRecord& s) {
    return s.WholeFileAccepted() && s.VerdictRead && s.Verdict == UploadVerdictAnswer::NoRxData;
  };
  if (reportedFailed(b) && reportedFailed(m)) {
    return {ModemClaim::Unsure, "the boot code and the main code were each sent whole, but the boot loader reported a "
                                "programming failure on each (\"Flash programming was not successful.\"), so what "
                                "either holds is not known; " + std::string(Again)};
  }
  for (const bool boot : {false, true}) {
    const StageRecord& s = o.Stage(boot);
    if (!s.WholeFileAccepted()) continue;
    const std::string sent = std::string("the ") + StageName(boot) + " code was sent whole";
    if (!s.VerdictRead) {
      return {ModemClaim::Unsure,
              sent + ", but the run ended before the boot loader reported on it, so whether it took is not known; " +
                  Again};
    }
    const bool reportedFailure = s.Verdict == UploadVerdictAnswer::NoRxData;
    const State failed{ModemClaim::Unsure, sent + ", but the boot loader reported a programming failure (\"Flash "
                                                  "programming was not successful.\"); " + Again};
    if (!s.StartCodeAsked) {
      if (reportedFailure) return failed;
      return {boot ? ModemClaim::BootOnly : ModemClaim::Unsure,
              sent + (boot ? " but the main code was not, and the modem waits in its boot loader; "
                           : ", but the run ended before the modem's code was started; ") + Again};
    }
    if (boot) {
      if (!BootLoaderAnswered(s.StartCode)) {
        return {ModemClaim::Unsure, WhatTheCodeSaid(s.StartCode, "boot code") +
                                        ", and the main code was not flashed; switch the modem off and on, then " + Again};
      }
      if (reportedFailure) return failed;
      if (s.StartCode == StartCodeAnswer::Starting) {
        return {ModemClaim::BootOnly, "the boot code was written and the modem's code started again, but the main "
                                      "code was not flashed; " + std::string(Again)};
      }
      return {ModemClaim::BootOnly,
              "the boot code was written but the main code was not, and the modem waits in its boot loader; " +
                  std::string(Again)};
    }
    if (s.StartCode != StartCodeAnswer::Starting) {
      const std::string said = WhatTheCodeSaid(s.StartCode, "main");
      if (s.StartCode == StartCodeAnswer::None) {
        return {ModemClaim::Unsure, said + "; switch the modem off and on, then " + Again};
      }
      return {ModemClaim::Unsure, said + "; " + Again};
    }
    if (reportedFailure) return failed;
    if (b.LoaderRestarted) {
      return {ModemClaim::Unsure, "the main code was written and started, but the boot code was not: the modem "
                                  "runs its old boot code; " + std::string(Again)};
    }
    if (b.Planned && !b.ModelRefused && !b.Programmed()) {
      return {ModemClaim::Unsure, "the boot loader reported a programming failure on the boot code (\"Flash "
                                  "programming was not successful.\"), though the main code was written and "
                                  "started afterwards; " + std::string(Again)};
    }
    if (o.ResetHanded && o.LineLost) {
      // The whole command was on its way when the line went: the modem may have taken all of it.
      return {ModemClaim::New, "the new code was written and started, and the final reset was handed to the port "
                               "whole, but the line was lost before it was known to have reached the modem; " +
                                   std::string(Again)};
    }
    if (!o.ResetSent()) {
      return {ModemClaim::New, "the new code was written and started, but the final reset was not sent; " + std::string(Again),
              true};
    }
    return {ModemClaim::New, "the new code was written and started, and the final reset was sent"};
  }
  return OldCode(o);
}

bool Flashed(const RunOutcome& o) {
  const StageRecord& b = o.Boot;
  const StageRecord& m = o.Main;
  const bool bootDone = !b.Planned || b.ModelRefused || b.Programmed();
  return o.FlashStarted && !o.Refused && m.Planned && bootDone && !IncompleteStage(o, true) && m.Programmed() &&
         m.StartCodeAsked && m.StartCode == StartCodeAnswer::Starting && o.ResetSent();
}

// A port that is not there is what most rows of most machines are, unless the command line named
// it: then its absence is the answer to the search.
bool NamedPortMissing(const PortOpenFailure& failure, const RunEnd& end) {
  return failure.Kind == SerialOpenFailure::Missing && failure.ComNumber >= 1 && failure.ComNumber <= 4 &&
         end.NamedPorts[static_cast<std::size_t>(failure.ComNumber - 1)];
}

std::string NoModemWords(const RunOutcome& o, const RunEnd& end) {
  std::string words;
  for (const int port : o.ForeignModems) {
    words += "the modem on COM" + std::to_string(port) +
             " answered, but not as the modem this utility is for (its utility is needed); ";
  }
  for (const PortOpenFailure& failure : o.PortFailures) {
    if (WorthReporting(failure) || NamedPortMissing(failure, end)) words += failure.Text + "; ";
  }
  if (words.empty()) {
    return "no modem was flashed: none answered on COM1 to COM4, and nothing was written to any; connect and switch "
           "on the modem, then run pelmora-flash again";
  }
  return "no modem was flashed: " + words + "nothing was written to any port; once that is seen to, running "
         "pelmora-flash again is safe";
}

}  // namespace

RunReport ReportRun(const RunOutcome& o, const RunEnd& end) {
  RunReport report;
  // The stages the verdict concludes the modem holds: programmed, and nothing heard since that
  // says they did not take.
  for (const bool boot : {true, false}) {
    const StageRecord& s = o.Stage(boot);
    if (s.Programmed() && !IncompleteStage(o, boot) && !StartDenied(s, boot)) report.Stages.emplace_back(StageName(boot));
  }
  std::string subject = end.Port >= 1 ? "COM" + std::to_string(end.Port) : std::string("the modem");
  // On Windows the row COM2 usually opens COM2 itself: no need to say it twice.
  if (end.Port >= 1 && !end.Device.empty() && end.Device != subject) subject += " (" + end.Device + ")";

  if (o.Refused && o.CountryAnswered) {
    report.Status = ExitRefused;
    report.Verdict = subject +
                     " was not flashed: this utility is not meant for that modem (\"Incorrect flash utility for "
                     "modem.\"); nothing was written to it and it still runs its old code; running this utility "
                     "again will not change that, one made for the modem is needed";
    return report;
  }
  if (o.Refused && !o.CountryAsked) {
    report.Status = ExitRefused;
    report.Verdict = subject +
                     " was not flashed: this utility is built for no country the modem can be asked about, so it "
                     "asked nothing and would not flash it (\"Incorrect flash utility for modem.\"); nothing was "
                     "written to it and it still runs its old code; running this utility again will not change that, "
                     "one made for the modem's country is needed";
    return report;
  }
  if (o.Refused) {
    report.Status = ExitNotFlashed;
    report.Verdict = subject +
                     " was not flashed: the modem did not answer the country query in time, so this utility would "
                     "not flash it (\"Incorrect flash utility for modem.\"); nothing was written to it and it still "
                     "runs its old code; switch the modem off and on, then running pelmora-flash again may flash it";
    return report;
  }
  if (o.DryRun && o.WouldFlash && end.Ending == RunEnding::Normal && !o.LineLost && !o.StopRequested) {
    report.Status = ExitFlashed;
    const std::string stages = o.Boot.Planned && o.Main.Planned ? "the boot and the main code"
                               : o.Boot.Planned                 ? "the boot code"
                                                                : "the main code";
    report.Verdict = subject + " would be flashed with " + stages +
                     ": a dry run, so nothing but the probe and the country query reached the modem";
    return report;
  }
  if (o.NoModemFound) {
    report.Status = ExitNoModem;
    report.Verdict = NoModemWords(o, end);
    return report;
  }
  if (!o.FlashStarted) {
    report.Status = end.Ending == RunEnding::InternalError  ? ExitInternalError
                    : end.Ending == RunEnding::RunTimeError ? ExitRunTimeError
                                                            : ExitNotFlashed;
    const std::string why = end.Ending == RunEnding::RunTimeError    ? "a run-time error stopped the program"
                            : end.Ending == RunEnding::InternalError ? "an internal error stopped the program"
                            : end.Ending == RunEnding::Stopped
                                ? "the program was " + (end.StopCause.empty() ? std::string("stopped") : end.StopCause)
                                : std::string("the flash was not started");
    report.Verdict = subject + " was not flashed: " + why +
                     " before anything was written to it, and it still runs its old code; " + Safe;
    return report;
  }

  const State state = StageState(o);
  report.Claim = state.Claim;
  report.Flashed = Flashed(o);
  report.ClaimsReset = report.Flashed;
  report.DeniesReset = state.DeniesReset;
  if (report.Flashed) {
    report.Status = ExitFlashed;
    report.Verdict = subject + " was flashed: its new code started and the final reset was sent";
    return report;
  }
  report.Status = end.Ending == RunEnding::InternalError                 ? ExitInternalError
                  : end.Ending == RunEnding::RunTimeError || o.LineLost ? ExitRunTimeError
                                                                        : ExitNotFlashed;
  const std::string cause = Cause(o, end);
  report.Verdict = subject + " was not flashed: " + (cause.empty() ? "" : cause + "; ") + state.Words;
  return report;
}
