/*
 * Turns the facts recorded in a RunOutcome, plus the way the run ended, into the RunReport: exit
 * status, one-sentence verdict, claim about the modem's contents and list of stages it holds.
 * ReportRun tests the outcomes in a fixed order and returns at the first that fits. Once a flash
 * run has begun, Cause says why it stopped and StageState says what the modem now holds, and the
 * two are joined into one sentence. The helpers only read the outcome, and a Words object carries
 * the language and program name through them.
 */
#include "app/run_report.h"

#include <string_view>

#include "app/reject_modem.h"
#include "messages/message_catalog.h"
#include "messages/own_text.h"
#include "messages/text_encoding.h"
#include "modem/flash_mode.h"
#include "payload/country_names.h"

namespace {

// The words of one report: its texts in one language, as UTF-8, with the name of the program
// the user ran in its advice.
struct Words {
  int Language = EnglishIndex;
  // Stands in the advice only when the RunEnd names no program; ReportRun overwrites it otherwise.
  std::string Program = "pelmora-flash";

  std::string Tr(const char* english, std::initializer_list<std::string_view> values = {}) const {
    // The text is converted before the values go in: converting afterwards would encode the UTF-8
    // values a second time and garble accented names. The leading :: is needed because this member
    // hides the free function of the same name.
    return Fill(Cp1252ToUtf8(::Tr(english, Language)), values);  // the values are UTF-8 already
  }
  // A catalogue text as the log shows it, in the log's language.
  std::string Quote(MessageId id, const std::string& tail = "") const {
    // Languages count from 1, so 0 or a number above LanguageCount falls back to English here
    // instead of reaching the catalogue lookup.
    const int language = Language >= 1 && Language <= LanguageCount ? Language : EnglishIndex;
    return "\"" + Cp1252ToUtf8(LookupMessage(id, language)) + tail + "\"";
  }
  std::string Again() const { return Tr("running {1} again flashes it again", {Program}); }
  std::string Safe() const { return Tr("running {1} again is safe", {Program}); }
};

// Gives the step as a noun phrase that fits after "during" in the sentences Cause builds. The
// switch has no default, so a compiler can warn when a new FlashStep is left out; a value outside
// the enumeration gets the general words at the end.
std::string StepWords(const Words& t, FlashStep step) {
  switch (step) {
    case FlashStep::StartUp: return t.Tr("start-up");
    case FlashStep::ProbeCom1:
    case FlashStep::ProbeCom2:
    case FlashStep::ProbeCom3:
    case FlashStep::ProbeCom4:
    case FlashStep::Evaluate: return t.Tr("the search");
    case FlashStep::WaitForUser: return t.Tr("the wait for the flash");
    case FlashStep::StartFlashRun: return t.Tr("the country check");
    case FlashStep::CutOutBoot:
    case FlashStep::ExpandBoot: return t.Tr("the preparation of the boot code");
    case FlashStep::EnterBootFlashMode: return t.Tr("the boot code's entry into flash mode");
    case FlashStep::UploadBoot: return t.Tr("the boot code upload");
    case FlashStep::BootVerdict: return t.Tr("the boot loader's report on the boot code");
    case FlashStep::BetweenStages: return t.Tr("the pause between the stages");
    case FlashStep::CutOutMain:
    case FlashStep::ExpandMain: return t.Tr("the preparation of the main code");
    case FlashStep::EnterMainFlashMode: return t.Tr("the main code's entry into flash mode");
    case FlashStep::UploadMain: return t.Tr("the main code upload");
    case FlashStep::MainVerdict: return t.Tr("the boot loader's report on the main code");
    case FlashStep::Finish: return t.Tr("the final reset");
    case FlashStep::Failure:
    case FlashStep::EndOfRun: return t.Tr("the end of the run");
  }
  return t.Tr("the run");
}

const char* StageName(bool boot) { return boot ? "boot" : "main"; }

// The boot code went out with no report of success, and the main stage then found the boot loader
// reporting a model the main code is not meant for: the loader runs without the new boot code,
// which was erased when its programming began.
bool BootDidNotTake(const RunOutcome& o) {
  const StageRecord& b = o.Boot;
  // A boot stage refused by its own model check sent no code, so it is ruled out first. A success
  // report from the loader also rules this out, because the main stage's refusal then has some
  // other reason.
  return b.Planned && !b.ModelRefused && b.ProgrammingStarted && !b.LoaderRestarted && o.Main.ModelRefused &&
         !(b.VerdictRead && b.Verdict == UploadVerdictAnswer::Successful);
}

// A loader that restarted under the upload kept the code it had.
bool IncompleteStage(const RunOutcome& o, bool boot) {
  const StageRecord& s = o.Stage(boot);
  // With programming started, 1000 bytes in the file and 900 drained, WholeFileAccepted is false
  // and the stage is incomplete. The same numbers with LoaderRestarted set give false. The boot
  // stage can also count as incomplete after all its bytes went out, when the main stage's model
  // check shows it did not take.
  return (s.ProgrammingStarted && !s.WholeFileAccepted() && !s.LoaderRestarted) || (boot && BootDidNotTake(o));
}

// The answer to the start command says the stage's code did not take: the modem answered from
// its command mode, or after the main upload the loader found the main code corrupt or missing.
bool StartDenied(const StageRecord& s, bool boot) {
  // After a model refusal the start command was meant for the code already in the modem, so its
  // answer says nothing about an upload.
  if (!s.StartCodeAsked || s.ModelRefused) return false;
  if (s.StartCode == StartCodeAnswer::CommandMode) return true;
  // Corrupt or missing refers to the main code. After the boot upload that answer even shows the
  // loader at work, so it counts against the main stage alone.
  return !boot && (s.StartCode == StartCodeAnswer::Corrupt || s.StartCode == StartCodeAnswer::Missing);
}

// The modem sits in its boot loader: a stage put it there and nothing has started its code since.
bool InBootLoader(const RunOutcome& o) {
  if (o.ResetSent()) return false;
  // The main stage runs second, so its record is the newer one whenever it reached flash mode; the
  // boot record counts only when it did not.
  const StageRecord* last = o.Main.FlashModeEntered ? &o.Main : o.Boot.FlashModeEntered ? &o.Boot : nullptr;
  if (last == nullptr) return false;
  if (!last->StartCodeAsked) return true;
  if (last->ModelRefused) return false;  // the boot loader was told to start the modem's own code
  // No answer, corrupt and missing all leave the modem in the loader as far as the run can tell;
  // only a started code or a command mode answer shows that it left.
  return last->StartCode != StartCodeAnswer::Starting && last->StartCode != StartCodeAnswer::CommandMode;
}

std::string BytesSent(const Words& t, const StageRecord& s) {
  // A size of zero means there is no total to compare with, so the sentence goes without the
  // figures. Otherwise the text starts with a space and can be appended directly, as in " (4096 of
  // 65536 bytes sent)".
  if (s.FileBytes == 0) return "";
  return t.Tr(" ({1} of {2} bytes sent)", {std::to_string(s.BytesDrained), std::to_string(s.FileBytes)});
}

// The start command's answer is worded by the upload it followed, since the same answer can come
// after either stage. Starting leaves the switch and takes the sentence at the end.
std::string WhatTheCodeSaid(const Words& t, StartCodeAnswer answer, bool bootUpload) {
  switch (answer) {
    case StartCodeAnswer::Corrupt:
      return bootUpload ? t.Tr("the boot loader reported the main code corrupt after the boot code upload")
                        : t.Tr("the boot loader reported the main code corrupt after the main upload");
    case StartCodeAnswer::Missing:
      return bootUpload ? t.Tr("the boot loader reported the main code missing after the boot code upload")
                        : t.Tr("the boot loader reported the main code missing after the main upload");
    case StartCodeAnswer::CommandMode:
      return bootUpload
                 ? t.Tr("the modem answered from its command mode after the boot code upload, so the new code did not take")
                 : t.Tr("the modem answered from its command mode after the main upload, so the new code did not take");
    case StartCodeAnswer::None:
      return bootUpload ? t.Tr("the modem did not answer after the boot code upload")
                        : t.Tr("the modem did not answer after the main upload");
    case StartCodeAnswer::Starting: break;
  }
  return bootUpload ? t.Tr("the modem code started after the boot code upload")
                    : t.Tr("the modem code started after the main upload");
}

// Why the run ended where it did, before what became of the modem; empty when the state says it.
std::string Cause(const Words& t, const RunOutcome& o, const RunEnd& end) {
  // A lost line comes before everything else, because a stop or a run-time error noted in the same
  // run may only be its consequence. The step is the one recorded when the line failed, which can
  // be earlier than LastStep.
  if (o.LineLost) return t.Tr("the line was lost during {1}", {StepWords(t, o.LineLost->Step)});
  if (o.StopRequested || end.Ending == RunEnding::Stopped) {
    // A recorded request knows the step it came in; a run that merely ended as stopped has only
    // the last step entered.
    const std::string during = StepWords(t, o.StopRequested ? o.StopRequested->Step : o.LastStep);
    if (end.StopCause.empty()) return t.Tr("the run was stopped during {1}", {during});
    // StopCause is placed straight after "the run was", so it has to be a participle phrase that
    // reads on from there.
    return t.Tr("the run was {1} during {2}", {end.StopCause, during});
  }
  if (end.Ending == RunEnding::RunTimeError) {
    return t.Tr("a run-time error stopped the run during {1}", {StepWords(t, o.LastStep)});
  }
  if (end.Ending == RunEnding::InternalError) {
    return t.Tr("an internal error stopped the run during {1}", {StepWords(t, o.LastStep)});
  }
  // Code -1 is kept apart from the other failure codes because it says the file could not be
  // opened, which tells nothing about its contents. OldCode makes the same distinction in its
  // advice.
  if (o.IntegrityFailure == -1) {
    return t.Tr("the firmware file could not be opened ({1})", {t.Quote(msgIntegrityFailed, "-1")});
  }
  if (o.IntegrityFailure != 0) {
    return t.Tr("the firmware this utility carries is damaged ({1})",
             {t.Quote(msgIntegrityFailed, std::to_string(o.IntegrityFailure))});
  }
  // The first thing that went wrong, in the order of the run: a failed boot upload also makes the
  // loader's model look wrong to the main stage.
  for (const bool boot : {true, false}) {
    const StageRecord& s = o.Stage(boot);
    // A boot stage refused by the model check is no failure: the run goes on to the main code, so
    // the cause must be looked for there.
    if (!s.Planned || (boot && s.ModelRefused)) continue;
    // Has to come before the plain refusal below, which would otherwise blame the modem's model
    // for what the failed boot upload brought about.
    if (s.ModelRefused && BootDidNotTake(o)) {
      return t.Tr("after the boot code upload the boot loader still reports a model the main code is not meant for, so "
                  "the boot code did not take");
    }
    if (s.ModelRefused) return t.Tr("its boot loader reports a model the main code is not meant for");
    if (s.LoaderGaveUp) {
      return (boot ? t.Tr("the boot loader gave up on the boot code upload") : t.Tr("the boot loader gave up on the main code upload")) +
             BytesSent(t, s);
    }
    if (s.LoaderRestarted) {
      return (boot ? t.Tr("the boot loader restarted during the boot code upload and kept the code it had")
                   : t.Tr("the boot loader restarted during the main code upload and kept the code it had")) +
             BytesSent(t, s);
    }
    if (s.UploadFailed) {
      return (boot ? t.Tr("the boot code upload did not complete") : t.Tr("the main code upload did not complete")) +
             BytesSent(t, s);
    }
    // The loader's prompt was heard, yet programming neither began nor was left unanswered, and no
    // transfer finished. What remains is a loader that answered the request with something other
    // than its go-ahead.
    if (s.FlashModeEntered && !s.ProgrammingStarted && !s.ProgrammingUnanswered && !s.UploadEnded) {
      return boot ? t.Tr("the boot loader did not take a HEX upload of the boot code")
                  : t.Tr("the boot loader did not take a HEX upload of the main code");
    }
  }
  const StageRecord& first = o.Boot.Planned ? o.Boot : o.Main;
  // Applies only when neither stage heard the loader's prompt. If the boot stage reached flash
  // mode and the main stage did not, no cause is given here and the state has to explain the
  // result.
  if ((first.Planned || o.Main.Planned) && !o.Boot.FlashModeEntered && !o.Main.FlashModeEntered) {
    return t.Tr("the modem could not be put into flash mode");
  }
  // ReportRun tests for this empty text and then leaves the cause and its semicolon out of the
  // verdict.
  return "";
}

// What the modem holds, as far as the run can tell, and the sentence that says so.
struct State {
  // The defaults describe an untouched modem. DeniesReset is set by the single return whose words
  // say the final reset was not sent.
  ModemClaim Claim = ModemClaim::Old;
  std::string Words;
  bool DeniesReset = false;
};

State OldCode(const Words& t, const RunOutcome& o) {
  // Repeating the run is the advice unless the recorded facts show that it would end the same way.
  // An integrity failure is tested before a model refusal, as the file has to be put right first.
  std::string advice = t.Safe();
  if (o.IntegrityFailure == -1) {
    advice = t.Tr("make the firmware file readable, then run {1} again", {t.Program});
  } else if (o.IntegrityFailure != 0) {
    advice = t.Tr("running this copy again will not help: get a new copy of the utility (or name a sound one with "
               "--firmware FILE)");
  } else if (o.Main.ModelRefused) {
    advice = t.Tr("running this utility again will not change that, one made for the modem is needed");
  }
  if (InBootLoader(o)) {
    return {ModemClaim::Old,
            t.Tr("nothing was written to it: the modem was left in its boot loader, its old code intact; switching it off "
              "and on starts that code, and {1}", {advice})};
  }
  return {ModemClaim::Old, t.Tr("nothing was written to it, and it still runs its old code; {1}", {advice})};
}

// Works from the worst finding to the best: incomplete code, an unanswered programming request,
// failure reports on both stages, then a stage sent whole, and last an untouched modem. The order
// matters, because later branches rely on the earlier ones having returned; moving the tests could
// turn an incomplete stage into a claim of new code.
State StageState(const Words& t, const RunOutcome& o) {
  const StageRecord& b = o.Boot;
  const StageRecord& m = o.Main;
  const std::string again = t.Again();
  if (IncompleteStage(o, false) || IncompleteStage(o, true)) {
    // When both stages are incomplete the main one is named; the boot code is chosen only if the
    // main code is not affected.
    const bool boot = !IncompleteStage(o, false);
    const StageRecord& s = o.Stage(boot);
    // Programming began but not one byte was handed over and neither a finish nor a give-up was
    // noted. Saying that the code "did not arrive whole" would then suggest an upload that had not
    // started.
    const bool begun = s.BytesHanded == 0 && !s.UploadEnded && !s.LoaderGaveUp;
    const std::string what =
        begun ? (boot ? t.Tr("the boot loader had begun programming the boot code when the run ended")
                      : t.Tr("the boot loader had begun programming the main code when the run ended"))
              : (boot ? t.Tr("the boot code did not arrive whole") : t.Tr("the main code did not arrive whole"));
    // Told to start its code or reset afterwards, it no longer sits in its boot loader.
    return {ModemClaim::Incomplete,
            InBootLoader(o) ? t.Tr("{1}, so the modem waits in its boot loader with incomplete code; {2}", {what, again})
                            : t.Tr("{1}, so the modem holds incomplete code; {2}", {what, again})};
  }
  // The main stage is looked at first, as its request is the later of the two.
  for (const bool boot : {false, true}) {
    const StageRecord& s = o.Stage(boot);
    if (!s.ProgrammingUnanswered) continue;
    return {ModemClaim::Unsure,
            boot ? t.Tr("the boot loader did not answer the request to program the boot code, and may have begun erasing "
                     "it; {1}", {again})
                 : t.Tr("the boot loader did not answer the request to program the main code, and may have begun erasing "
                     "it; {1}", {again})};
  }
  const auto reportedFailed = [](const StageRecord& s) {
    return s.WholeFileAccepted() && s.VerdictRead && s.Verdict == UploadVerdictAnswer::NoRxData;
  };
  // Handled before the loop below, which would return at the main stage and leave the boot code's
  // failure unmentioned.
  if (reportedFailed(b) && reportedFailed(m)) {
    return {ModemClaim::Unsure, t.Tr("the boot code and the main code were each sent whole, but the boot loader reported "
                                     "a programming failure on each ({1}), so what either holds is not known; {2}",
                                     {t.Quote(msgProgrammingFailed), again})};
  }
  // Main comes first, so the boot pass is reached only when the main code was not sent whole. Each
  // stage that passes the test on the next line returns from within the loop.
  for (const bool boot : {false, true}) {
    const StageRecord& s = o.Stage(boot);
    if (!s.WholeFileAccepted()) continue;
    const std::string sent = boot ? t.Tr("the boot code was sent whole") : t.Tr("the main code was sent whole");
    if (!s.VerdictRead) {
      return {ModemClaim::Unsure,
              t.Tr("{1}, but the run ended before the boot loader reported on it, so whether it took is not known; {2}",
                {sent, again})};
    }
    const bool reportedFailure = s.Verdict == UploadVerdictAnswer::NoRxData;
    // Prepared here because three branches below use it, each at a different point: what the modem
    // answered to the start command can outrank the loader's failure report.
    const State failed{ModemClaim::Unsure, t.Tr("{1}, but the boot loader reported a programming failure ({2}); {3}",
                                             {sent, t.Quote(msgProgrammingFailed), again})};
    if (!s.StartCodeAsked) {
      if (reportedFailure) return failed;
      if (boot) {
        return {ModemClaim::BootOnly,
                t.Tr("{1} but the main code was not, and the modem waits in its boot loader; {2}", {sent, again})};
      }
      return {ModemClaim::Unsure, t.Tr("{1}, but the run ended before the modem's code was started; {2}", {sent, again})};
    }
    if (boot) {
      // Tested before the failure report, since a modem that did not answer from its loader has to
      // be switched off and on before another run, and only this sentence says so.
      if (!BootLoaderAnswered(s.StartCode)) {
        return {ModemClaim::Unsure, t.Tr("{1}, and the main code was not flashed; switch the modem off and on, then {2}",
                                      {WhatTheCodeSaid(t, s.StartCode, true), again})};
      }
      if (reportedFailure) return failed;
      if (s.StartCode == StartCodeAnswer::Starting) {
        return {ModemClaim::BootOnly, t.Tr("the boot code was written and the modem's code started again, but the main "
                                        "code was not flashed; {1}", {again})};
      }
      return {ModemClaim::BootOnly,
              t.Tr("the boot code was written but the main code was not, and the modem waits in its boot loader; {1}",
                {again})};
    }
    // Any answer but a start outranks the loader's report, because it shows how the modem behaves
    // now. Silence alone adds the advice to switch the modem off and on.
    if (s.StartCode != StartCodeAnswer::Starting) {
      const std::string said = WhatTheCodeSaid(t, s.StartCode, false);
      if (s.StartCode == StartCodeAnswer::None) {
        return {ModemClaim::Unsure, t.Tr("{1}; switch the modem off and on, then {2}", {said, again})};
      }
      return {ModemClaim::Unsure, said + "; " + again};
    }
    // The code started, but the loader had reported a failure while programming it, so the claim
    // stays at unsure instead of new.
    if (reportedFailure) return failed;
    if (b.LoaderRestarted) {
      return {ModemClaim::Unsure, t.Tr("the main code was written and started, but the boot code was not: the modem "
                                       "runs its old boot code; {1}", {again})};
    }
    // An incomplete boot upload has already returned above. A planned boot stage that is still not
    // programmed here was sent whole without being confirmed, so the started main code is not
    // enough to claim new code.
    if (b.Planned && !b.ModelRefused && !b.Programmed()) {
      return {ModemClaim::Unsure, t.Tr("the boot loader reported a programming failure on the boot code ({1}), though "
                                    "the main code was written and started afterwards; {2}",
                                    {t.Quote(msgProgrammingFailed), again})};
    }
    if (o.ResetHanded && o.LineLost) {
      // The whole command was on its way when the line went: the modem may have taken all of it.
      return {ModemClaim::New, t.Tr("the new code was written and started, and the final reset was handed to the port "
                                    "whole, but the line was lost before it was known to have reached the modem; {1}",
                                    {again})};
    }
    // A reset that was handed over before the line failed has returned just above, so what is left
    // is a reset that was not handed to the port whole.
    if (!o.ResetSent()) {
      return {ModemClaim::New, t.Tr("the new code was written and started, but the final reset was not sent; {1}", {again}),
              true};
    }
    return {ModemClaim::New, t.Tr("the new code was written and started, and the final reset was sent")};
  }
  // Reached when no stage was left incomplete, unanswered or sent whole. An upload under which the
  // loader restarted can also end here, since the old code stayed in place.
  return OldCode(t, o);
}

// Success needs each link of the chain: main code programmed and started, reset sent, and boot
// code either programmed, not planned or refused by the model check. A reset followed by a lost
// line does not count, because ResetSent is then false.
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
  // The range test must come before the lookup: NamedPorts holds four entries counted from 0, so
  // COM3 reads entry 2 and a port number of 0 or 5 would read outside the array.
  return failure.Kind == SerialOpenFailure::Missing && failure.ComNumber >= 1 && failure.ComNumber <= 4 &&
         end.NamedPorts[static_cast<std::size_t>(failure.ComNumber - 1)];
}

// Each finding ends in "; " so that any number of them can stand in front of "nothing was written
// to any port". With no finding at all, the general advice to connect the modem is given instead.
std::string NoModemWords(const Words& t, const RunOutcome& o, const RunEnd& end) {
  std::string words;
  for (const int port : o.ForeignModems) {
    words += t.Tr("the modem on COM{1} answered, but not as the modem this utility is for (its utility is needed); ",
               {std::to_string(port)});
  }
  for (const PortOpenFailure& failure : o.PortFailures) {
    if (WorthReporting(failure) || NamedPortMissing(failure, end)) words += SpokenText(failure, t.Language) + "; ";
  }
  if (words.empty()) {
    return t.Tr("no modem was flashed: none answered on COM1 to COM4, and nothing was written to any; connect and switch "
             "on the modem, then run {1} again", {t.Program});
  }
  return t.Tr("no modem was flashed: {1}nothing was written to any port; once that is seen to, running {2} again is safe",
           {words, t.Program});
}

std::string CountryWords(int index) {
  std::string code = std::to_string(index);
  // Pads to the three digits a modem reports: 16 is two characters long, so one zero goes in front
  // and gives "016". A code of three or more digits gets none.
  code.insert(0, code.size() < 3 ? 3 - code.size() : 0, '0');
  // An index outside the table must be caught before the lookup; an entry named "Undefined" would
  // tell the user nothing, so both yield the bare code.
  if (index < 0 || index >= CountryCount || CountryNames[static_cast<std::size_t>(index)] == "Undefined") return code;
  return code + " (" + std::string(CountryNames[static_cast<std::size_t>(index)]) + ")";
}

}  // namespace

std::string CountryRefusalDetail(const RunOutcome& o, int languageIndex) {
  Words t;
  t.Language = languageIndex;
  std::string builtFor;
  for (const int index : o.CountriesBuiltFor) builtFor += (builtFor.empty() ? "" : ", ") + CountryWords(index);
  // Only text made up of digits goes to std::stoi, which throws when it finds no number. Anything
  // else is shown as the modem sent it. The empty text needs its own test, because
  // find_first_not_of returns npos for it too.
  const bool numeric = !o.CountryReported.empty() &&
                       o.CountryReported.find_first_not_of("0123456789") == std::string::npos;
  const std::string reported = numeric ? CountryWords(std::stoi(o.CountryReported)) : o.CountryReported;
  return t.Tr("the modem reports country {1}; this utility is built for {2}", {reported, builtFor});
}

// The first matching case wins: refusals, a passed dry run, no modem, no firmware, a flash that
// did not start, and finally a real run. The returns before the last case leave Claim and the
// reset flags at the report's defaults.
RunReport ReportRun(const RunOutcome& o, const RunEnd& end, int languageIndex) {
  Words t;
  t.Language = languageIndex;
  if (!end.Program.empty()) t.Program = end.Program;
  RunReport report;
  // The stages the verdict concludes the modem holds: programmed, and nothing heard since that
  // says they did not take.
  for (const bool boot : {true, false}) {
    const StageRecord& s = o.Stage(boot);
    // Boot is listed before main, in the order of flashing. A stage the loader called successful
    // is still left out if the start command's answer contradicts it, for example a main code
    // reported corrupt.
    if (s.Programmed() && !IncompleteStage(o, boot) && !StartDenied(s, boot)) report.Stages.emplace_back(StageName(boot));
  }
  // A port number below 1 means no port is known, and the verdict then speaks of the modem in
  // general.
  std::string subject = end.Port >= 1 ? "COM" + std::to_string(end.Port) : t.Tr("the modem");
  // On Windows the row COM2 usually opens COM2 itself: no need to say it twice.
  if (end.Port >= 1 && !end.Device.empty() && end.Device != subject) subject += " (" + end.Device + ")";

  // The three refusals differ in what is known: a country was reported, no question was asked, or
  // no answer came. The first two would repeat on another run and give ExitRefused; the third may
  // pass next time and gives ExitNotFlashed.
  if (o.Refused && o.CountryAnswered) {
    report.Status = ExitRefused;
    report.Verdict = t.Tr("{1} was not flashed: this utility is not meant for that modem ({2}): {3}; nothing was written "
                          "to it and it still runs its old code; running this utility again will not change that, one "
                          "made for the modem is needed",
                          {subject, std::string("\"") + IncorrectUtilityText + "\"", CountryRefusalDetail(o, t.Language)});
    return report;
  }
  if (o.Refused && !o.CountryAsked) {
    report.Status = ExitRefused;
    report.Verdict = t.Tr("{1} was not flashed: this utility is built for no country the modem can be asked about, so "
                          "it asked nothing and would not flash it ({2}); nothing was written to it and it still runs "
                          "its old code; running this utility again will not change that, one made for the modem's "
                          "country is needed",
                          {subject, std::string("\"") + IncorrectUtilityText + "\""});
    return report;
  }
  if (o.Refused) {
    report.Status = ExitNotFlashed;
    report.Verdict = t.Tr("{1} was not flashed: the modem did not answer the country query in time, so this utility would "
                       "not flash it ({2}); nothing was written to it and it still runs its old code; switch the modem "
                       "off and on, then running {3} again may flash it",
                       {subject, std::string("\"") + IncorrectUtilityText + "\"", t.Program});
    return report;
  }
  // A dry run that passed its checks shares the success status with a real flash. One that was
  // stopped, failed or lost its line falls through to the cases below.
  if (o.DryRun && o.WouldFlash && end.Ending == RunEnding::Normal && !o.LineLost && !o.StopRequested) {
    report.Status = ExitFlashed;
    const std::string stages = o.Boot.Planned && o.Main.Planned ? t.Tr("the boot and the main code")
                               : o.Boot.Planned                 ? t.Tr("the boot code")
                                                                : t.Tr("the main code");
    report.Verdict = t.Tr("{1} would be flashed with {2}: a dry run, so nothing but the probe and the country query "
                          "reached the modem",
                          {subject, stages});
    return report;
  }
  if (o.NoModemFound) {
    report.Status = ExitNoModem;
    report.Verdict = NoModemWords(t, o, end);
    return report;
  }
  if (o.NoFirmware && !o.FlashStarted) {
    // Running the same file again finds no more firmware in it than this time.
    report.Status = ExitRunTimeError;
    report.Verdict = t.Tr("{1} was not flashed: {2} carries no firmware; run the flash utility your modem's vendor "
                          "supplies, or give one with --firmware FILE",
                          {subject, o.NoFirmwareFile.empty() ? t.Program : o.NoFirmwareFile});
    return report;
  }
  // The run ended before step 21 began a flash, so the stage records have nothing to tell and the
  // wording depends on the ending alone.
  if (!o.FlashStarted) {
    report.Status = end.Ending == RunEnding::InternalError  ? ExitInternalError
                    : end.Ending == RunEnding::RunTimeError ? ExitRunTimeError
                                                            : ExitNotFlashed;
    const std::string why = end.Ending == RunEnding::RunTimeError    ? t.Tr("a run-time error stopped the program")
                            : end.Ending == RunEnding::InternalError ? t.Tr("an internal error stopped the program")
                            : end.Ending == RunEnding::Stopped
                                ? (end.StopCause.empty() ? t.Tr("the program was stopped")
                                                         : t.Tr("the program was {1}", {end.StopCause}))
                                : t.Tr("the flash was not started");
    report.Verdict = t.Tr("{1} was not flashed: {2} before anything was written to it, and it still runs its old code; {3}",
                       {subject, why, t.Safe()});
    return report;
  }

  const State state = StageState(t, o);
  report.Claim = state.Claim;
  report.Flashed = Flashed(o);
  report.ClaimsReset = report.Flashed;
  report.DeniesReset = state.DeniesReset;
  // Success is decided by the facts, not by the ending: an error or a stop after the reset had
  // gone out still reports a flashed modem.
  if (report.Flashed) {
    report.Status = ExitFlashed;
    report.Verdict = t.Tr("{1} was flashed: its new code started and the final reset was sent", {subject});
    return report;
  }
  // An internal error takes precedence; a lost line counts as a run-time error even if the run
  // then ended normally.
  report.Status = end.Ending == RunEnding::InternalError                 ? ExitInternalError
                  : end.Ending == RunEnding::RunTimeError || o.LineLost ? ExitRunTimeError
                                                                        : ExitNotFlashed;
  const std::string cause = Cause(t, o, end);
  report.Verdict = cause.empty() ? t.Tr("{1} was not flashed: {2}", {subject, state.Words})
                                 : t.Tr("{1} was not flashed: {2}; {3}", {subject, cause, state.Words});
  return report;
}
