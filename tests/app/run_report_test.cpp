// The one function every report of a run comes from: records of what the steps found, and the
// exit status, the claim about the modem, the stages and the words of the verdict they must give.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/run_report.h"
#include "messages/languages.h"

namespace {

// A stage that went through as it should: flash mode, "Prog HEX", the whole file, a good verdict and
// the loader's answer to the start command.
void Whole(StageRecord& s, StartCodeAnswer start) {
  // UploadFailed, LoaderGaveUp, LoaderRestarted and ModelRefused are left as they come, so a case
  // that wants a fault sets it itself, before or after calling this.
  s.Planned = true;
  s.FlashModeEntered = true;
  s.ProgrammingStarted = true;
  // Three counts share one size here, so a case can lower a single one and show a partial upload:
  // BytesDrained set to 2000 later reads as "2000 of 5000 bytes sent".
  s.FileBytes = s.BytesHanded = s.BytesDrained = 5000;
  s.UploadEnded = true;
  s.VerdictRead = true;
  s.Verdict = UploadVerdictAnswer::Successful;
  s.StartCodeAsked = true;
  s.StartCode = start;
}

// The base for runs that end early: the country query was answered and both stages are planned,
// but neither stage has entered flash mode. Cases then add the steps that were reached, or take
// back an answer or a plan.
RunOutcome Started() {
  RunOutcome o;
  o.FlashStarted = true;
  o.CountryAsked = o.CountryAnswered = true;
  o.Boot.Planned = o.Main.Planned = true;
  return o;
}

// The two start answers differ on purpose. After the boot upload the loader is expected to answer
// Corrupt, as the main code has not been sent yet; after the main upload the good answer is
// Starting. Swapping either one turns the record into a failure, as cases further down show.
RunOutcome Done() {
  RunOutcome o = Started();
  Whole(o.Boot, StartCodeAnswer::Corrupt);
  Whole(o.Main, StartCodeAnswer::Starting);
  o.ResetHanded = true;
  o.LastStep = FlashStep::EndOfRun;
  return o;
}

// One row of the table: a record and the report it must give. Record is a function, not a value,
// because the test builds the outcome afresh each time it needs it; it must therefore return the
// same record on each call.
struct ReportCase {
  const char* Name;
  std::function<RunOutcome()> Record;
  // How the run ended is given apart from the record, since the record alone may not tell: an
  // empty RunOutcome is an internal error in one row and a declined flash in another.
  RunEnding Ending;
  ExitStatus Status;
  // Compared only when the record has FlashStarted set and the status is neither ExitNoModem nor
  // ExitRefused. In other rows the value is not checked, so changing it there proves nothing.
  ModemClaim Claim;
  // The stages the report counts as written, compared whole and in order: a stage in doubt must be
  // absent, and an empty list means that none may be named.
  std::vector<std::string> Stages;
  const char* Words;  // the verdict must hold these
};

const ReportCase Cases[] = {
    {"Flashed", Done, RunEnding::Normal, ExitFlashed, ModemClaim::New, {"boot", "main"}, "was flashed"},
    {"FlashedThenStoppedAfterTheReset",
     [] {
       RunOutcome o = Done();
       // The stop comes at EndOfRun, with the reset already handed over, so it changes nothing
       // about the modem: the ending is Stopped and the status is still ExitFlashed.
       o.StopRequested = RunMoment{FlashStep::EndOfRun, 1, {}};
       return o;
     },
     RunEnding::Stopped, ExitFlashed, ModemClaim::New, {"boot", "main"}, "was flashed"},
    {"LineLostAfterTheResetWasHanded",
     [] {
       RunOutcome o = Done();
       // ResetHanded stays true from Done, yet the line went during that same step. Handing bytes
       // to the port does not prove they arrived, so the code counts as new while the status is an
       // error.
       o.LineLost = RunMoment{FlashStep::Finish, 1, "COM2: the device closed the line (hang-up)"};
       return o;
     },
     RunEnding::Normal, ExitRunTimeError, ModemClaim::New, {"boot", "main"},
     "the line was lost during the final reset; the new code was written and started, and the final reset was handed "
     "to the port whole, but the line was lost before it was known to have reached the modem"},
    {"LineLostBeforeTheResetWasHanded",
     [] {
       RunOutcome o = Done();
       // The one difference in outcome from the row before: with the reset not handed over, the
       // verdict must say it was not sent instead of leaving its arrival open.
       o.ResetHanded = false;
       o.LineLost = RunMoment{FlashStep::Finish, 1, "COM2: the device closed the line (hang-up)"};
       return o;
     },
     RunEnding::Normal, ExitRunTimeError, ModemClaim::New, {"boot", "main"},
     "the new code was written and started, but the final reset was not sent"},
    {"StoppedBeforeTheReset",
     [] {
       RunOutcome o = Done();
       o.ResetHanded = false;
       // Unlike a stop at EndOfRun, one at Finish with no reset handed gives ExitNotFlashed,
       // although both stages are written and the claim is still New.
       o.StopRequested = RunMoment{FlashStep::Finish, 1, {}};
       return o;
     },
     RunEnding::Stopped, ExitNotFlashed, ModemClaim::New, {"boot", "main"},
     "stopped by a signal (SIGTERM) during the final reset; the new code was written and started, but the final "
     "reset was not sent"},
    {"StoppedAfterTheMainUploadBeforeItsReport",
     [] {
       RunOutcome o = Done();
       // The bytes all went out, but neither the loader's report nor a start answer came back.
       // Without either, a whole upload is not proof, so main is missing from the stages and the
       // claim is Unsure.
       o.Main.VerdictRead = o.Main.StartCodeAsked = false;
       o.Main.StartCode = StartCodeAnswer::None;
       o.ResetHanded = false;
       o.StopRequested = RunMoment{FlashStep::MainVerdict, 1, {}};
       return o;
     },
     RunEnding::Stopped, ExitNotFlashed, ModemClaim::Unsure, {"boot"},
     "during the boot loader's report on the main code; the main code was sent whole, but the run ended before"},
    {"EarlyGiveUpSendsNothing",
     [] {
       RunOutcome o = Started();
       Whole(o.Boot, StartCodeAnswer::Corrupt);
       StageRecord& m = o.Main;
       m.FlashModeEntered = m.ProgrammingStarted = true;
       m.FileBytes = 5000;
       // BytesHanded and BytesDrained are left untouched, which gives the "0 of 5000 bytes sent"
       // in the verdict. The Starting answer and the handed reset set below must not outweigh the
       // upload that failed.
       m.LoaderGaveUp = m.UploadFailed = m.UploadEnded = true;
       m.VerdictRead = true;
       m.Verdict = UploadVerdictAnswer::NoRxData;
       m.StartCodeAsked = true;
       m.StartCode = StartCodeAnswer::Starting;
       o.ResetHanded = true;
       return o;
     },
     RunEnding::Normal, ExitNotFlashed, ModemClaim::Incomplete, {"boot"},
     "the boot loader gave up on the main code upload (0 of 5000 bytes sent); the main code did not "
     "arrive whole, so the modem holds incomplete code"},
    {"MainModelRefusedAfterABootUploadWithoutReport",
     [] {
       RunOutcome o = Started();
       Whole(o.Boot, StartCodeAnswer::Starting);
       // None with VerdictRead set means the loader was asked and reported nothing. That alone is
       // no failure, as SilentLoaderThatAnsweredTheStart shows; here the model refusal that
       // follows in the main stage is what tells that the boot code did not take.
       o.Boot.Verdict = UploadVerdictAnswer::None;
       o.Main.FlashModeEntered = o.Main.ModelRefused = true;
       return o;
     },
     RunEnding::Normal, ExitNotFlashed, ModemClaim::Incomplete, {},
     "after the boot code upload the boot loader still reports a model the main code is not meant for, so the boot "
     "code did not take; the boot code did not arrive whole, so the modem waits in its boot loader with incomplete code"},
    {"LineLostMidBootUpload",
     [] {
       RunOutcome o = Started();
       StageRecord& b = o.Boot;
       b.FlashModeEntered = b.ProgrammingStarted = true;
       b.FileBytes = 5000;
       // Part of the file was handed over and the upload failed, so the modem's old code can no
       // longer be claimed: the claim is Incomplete and no stage is listed.
       b.BytesHanded = 2000;
       b.UploadFailed = b.UploadEnded = true;
       o.LineLost = RunMoment{FlashStep::UploadBoot, 1, "hang-up"};
       return o;
     },
     RunEnding::RunTimeError, ExitRunTimeError, ModemClaim::Incomplete, {},
     "the line was lost during the boot code upload; the boot code did not arrive whole"},
    {"InternalErrorMidBootUpload",
     [] {
       RunOutcome o = Started();
       StageRecord& b = o.Boot;
       b.FlashModeEntered = b.ProgrammingStarted = true;
       b.FileBytes = 5000;
       b.BytesHanded = 2000;
       // No LineLost or StopRequested moment exists for an internal error, so LastStep is what
       // lets the verdict say "during the boot code upload".
       o.LastStep = FlashStep::UploadBoot;
       return o;
     },
     RunEnding::InternalError, ExitInternalError, ModemClaim::Incomplete, {},
     "an internal error stopped the run during the boot code upload; the boot code did not arrive whole"},
    {"InternalErrorBeforeTheFlash", [] { return RunOutcome{}; }, RunEnding::InternalError, ExitInternalError,
     ModemClaim::Old, {}, "an internal error stopped the program before anything was written to it"},
    {"LineLostEnteringFlashMode",
     [] {
       RunOutcome o = Started();
       // The line went before FlashModeEntered was set, so the status reports the error while the
       // modem keeps its old code. The moment of a loss decides the claim, not the loss itself.
       o.LineLost = RunMoment{FlashStep::EnterBootFlashMode, 1, "hang-up"};
       return o;
     },
     RunEnding::Normal, ExitRunTimeError, ModemClaim::Old, {}, "nothing was written to it, and it still runs its old code"},
    {"BootOnlyThenMainLoaderRefusesProgramming",
     [] {
       RunOutcome o = Started();
       Whole(o.Boot, StartCodeAnswer::Corrupt);
       // Flash mode without ProgrammingStarted stands for a loader that refused the HEX upload.
       // The boot stage before it was whole, hence BootOnly and not Incomplete.
       o.Main.FlashModeEntered = true;
       return o;
     },
     RunEnding::Normal, ExitNotFlashed, ModemClaim::BootOnly, {"boot"},
     "did not take a HEX upload of the main code; the boot code was written but the main code was not"},
    {"MainModelRefused",
     [] {
       RunOutcome o = Started();
       // With no boot stage planned, a refused model cannot be the result of a boot upload that
       // did not take, so the old code is intact. Flash mode was entered, though, so the verdict
       // must say the modem sits in its boot loader and how to get it out.
       o.Boot.Planned = false;
       o.Main.FlashModeEntered = o.Main.ModelRefused = true;
       return o;
     },
     RunEnding::Normal, ExitNotFlashed, ModemClaim::Old, {},
     "a model the main code is not meant for; nothing was written to it: the modem was left in its boot loader, its "
     "old code intact; switching it off and on starts that code, and running this utility again will not change "
     "that, one made for the modem is needed"},
    {"DamagedCarrier",
     [] {
       RunOutcome o = Started();
       // The code is quoted in the verdict as it stands, sign included. The run ended before flash
       // mode, so the modem still runs its old code, and the advice is a new copy, not another
       // try.
       o.IntegrityFailure = -3;
       return o;
     },
     RunEnding::Normal, ExitNotFlashed, ModemClaim::Old, {},
     "damaged (\"Flash data integrity check failed.  Failure code -3\"); nothing was written to it, and it still runs "
     "its old code; running this copy again will not help: get a new copy of the utility"},
    {"CountryUnanswered",
     [] {
       RunOutcome o = Started();
       o.CountryAnswered = false;
       // Refused is set in this row and in the country rows below, but an unanswered query gives
       // ExitNotFlashed, where a wrong country or no country to ask about gives ExitRefused.
       o.Refused = true;
       return o;
     },
     RunEnding::Normal, ExitNotFlashed, ModemClaim::Old, {}, "did not answer the country query in time"},
    {"NoCountryToAsk",
     [] {
       RunOutcome o = Started();
       // Not asked is kept apart from not answered: both flags are false here, and the verdict
       // blames the build, not a silent modem.
       o.CountryAsked = o.CountryAnswered = false;
       o.Refused = true;
       return o;
     },
     RunEnding::Normal, ExitRefused, ModemClaim::Old, {}, "built for no country the modem can be asked about"},
    {"CountryRefused",
     [] {
       RunOutcome o = Started();
       o.Refused = true;
       return o;
     },
     RunEnding::Normal, ExitRefused, ModemClaim::Old, {}, "will not change that"},
    // A shop tells a wrong build from a wrong modem by the two countries.
    {"CountryRefusalNamesBothCountries",
     [] {
       RunOutcome o = Started();
       o.Refused = true;
       o.CountryReported = "016";
       // Numbers are written with three digits and a name where one is known: 0 becomes "000
       // (US/Canada)", 1 becomes "001 (Japan)", while 30 stays a bare "030".
       o.CountriesBuiltFor = {0, 1, 30};
       return o;
     },
     RunEnding::Normal, ExitRefused, ModemClaim::Old, {},
     "(\"Incorrect flash utility for modem.\"): the modem reports country 016 (Germany); this utility is built for "
     "000 (US/Canada), 001 (Japan), 030; nothing was written"},
    // Running the bare program again is no more use than this time.
    {"NoFirmware",
     [] {
       RunOutcome o;
       o.NoFirmware = true;
       return o;
     },
     RunEnding::RunTimeError, ExitRunTimeError, ModemClaim::Old, {},
     "was not flashed: pelmora-flash carries no firmware; run the flash utility your modem's vendor supplies, or "
     "give one with --firmware FILE"},
    {"BootReportedFailedThoughMainStarted",
     [] {
       RunOutcome o = Done();
       // A good main stage and a handed reset do not make up for a failure reported on the boot
       // code: only main is listed and the claim falls to Unsure.
       o.Boot.Verdict = UploadVerdictAnswer::NoRxData;
       return o;
     },
     RunEnding::Normal, ExitNotFlashed, ModemClaim::Unsure, {"main"},
     "reported a programming failure on the boot code"},
    {"SilentLoaderThenTheLineWentBeforeTheStart",
     [] {
       RunOutcome o = Done();
       o.Main.Verdict = UploadVerdictAnswer::None;
       // Neither a report nor a start answer is left to vouch for the main code, so it is not
       // counted as written even though its byte counts are whole.
       o.Main.StartCode = StartCodeAnswer::None;
       o.LineLost = RunMoment{FlashStep::MainVerdict, 0, "COM2: the line was hung up"};
       o.ResetHanded = false;
       return o;
     },
     RunEnding::Normal, ExitRunTimeError, ModemClaim::Unsure, {"boot"}, "the line was lost"},
    {"SilentLoaderThatAnsweredTheStart",
     [] {
       RunOutcome o = Done();
       // Both reports are missing, but the start answers from Done remain, Corrupt after boot and
       // Starting after main. Those are proof enough for both stages, so the modem counts as
       // flashed.
       o.Boot.Verdict = o.Main.Verdict = UploadVerdictAnswer::None;
       return o;
     },
     RunEnding::Normal, ExitFlashed, ModemClaim::New, {"boot", "main"}, "was flashed"},
    {"LoaderRestartedDuringTheMainUpload",
     [] {
       RunOutcome o = Done();
       o.Main.LoaderRestarted = true;
       o.Main.UploadFailed = true;
       // BytesHanded is still 5000, so the expected "2000 of 5000" shows that the verdict counts
       // the bytes that drained, not those handed to the port.
       o.Main.BytesDrained = 2000;
       o.Main.Verdict = UploadVerdictAnswer::None;
       // Starting does not count as success here: after a restart mid-upload, what the loader
       // starts is the code it already had.
       o.Main.StartCode = StartCodeAnswer::Starting;
       return o;
     },
     RunEnding::Normal, ExitNotFlashed, ModemClaim::BootOnly, {"boot"},
     "the boot loader restarted during the main code upload and kept the code it had (2000 of 5000 bytes sent)"},
    {"LoaderRestartedDuringTheBootUpload",
     [] {
       RunOutcome o = Done();
       o.Boot.LoaderRestarted = true;
       o.Boot.UploadFailed = true;
       o.Boot.Verdict = UploadVerdictAnswer::None;
       // Starting after the boot upload, where Done has Corrupt, fits a loader that kept its old
       // code. The main upload then went through whole, so main is listed without boot.
       o.Boot.StartCode = StartCodeAnswer::Starting;
       return o;
     },
     RunEnding::Normal, ExitNotFlashed, ModemClaim::Unsure, {"main"}, "the modem runs its old boot code"},
    {"StartedWithoutItsCode",
     [] {
       RunOutcome o = Done();
       // The same answer that is normal after the boot upload is a failure after the main one,
       // even with a Successful verdict already read.
       o.Main.StartCode = StartCodeAnswer::Corrupt;
       return o;
     },
     RunEnding::Normal, ExitNotFlashed, ModemClaim::Unsure, {"boot"},
     "reported the main code corrupt after the main upload"},
    {"CommandModeAfterTheBootUpload",
     [] {
       RunOutcome o = Started();
       Whole(o.Boot, StartCodeAnswer::CommandMode);
       return o;
     },
     RunEnding::Normal, ExitNotFlashed, ModemClaim::Unsure, {}, "from its command mode after the boot code upload"},
    {"BothReportedFailed",
     [] {
       RunOutcome o = Done();
       // Two failures of the same kind are told in one clause with "each", so the words checked
       // here belong to neither single-stage case.
       o.Boot.Verdict = o.Main.Verdict = UploadVerdictAnswer::NoRxData;
       return o;
     },
     RunEnding::Normal, ExitNotFlashed, ModemClaim::Unsure, {},
     "the boot code and the main code were each sent whole, but the boot loader reported a programming failure on "
     "each"},
    {"ForeignModem",
     [] {
       RunOutcome o;
       o.NoModemFound = true;
       // Holds port numbers: 2 is what the verdict names as COM2.
       o.ForeignModems = {2};
       return o;
     },
     RunEnding::Normal, ExitNoModem, ModemClaim::Old, {}, "the modem on COM2 answered, but not as the modem this utility is for"},
    {"PortRefused",
     [] {
       RunOutcome o;
       o.NoModemFound = true;
       o.PortFailures.push_back({1, SerialOpenFailure::NoPermission, "/dev/ttyUSB0", "permission denied",
                                 "cannot open COM1 (/dev/ttyUSB0): permission denied"});
       // The expected words run straight from COM1's reason to "nothing was written", so this
       // second port, which has no device, must not be mentioned between them.
       o.PortFailures.push_back({2, SerialOpenFailure::NoDevice, "", "the device does not exist",
                                 "cannot open COM2: the device does not exist"});
       return o;
     },
     RunEnding::Normal, ExitNoModem, ModemClaim::Old, {},
     "no modem was flashed: cannot open COM1 (/dev/ttyUSB0): permission denied; nothing was written to any port"},
    // COM1 was named on the command line: that it is not there is the whole answer; the rows of
    // the machine's own list that are not there (no device, Windows' COM3) are not worth a word.
    {"NamedPortMissing",
     [] {
       RunOutcome o;
       o.NoModemFound = true;
       o.PortFailures.push_back({1, SerialOpenFailure::Missing, "COM9", "the device does not exist",
                                 "cannot open COM1 (COM9): the device does not exist"});
       o.PortFailures.push_back({2, SerialOpenFailure::Missing, "", "the device does not exist",
                                 "cannot open COM2: the device does not exist"});
       o.PortFailures.push_back({3, SerialOpenFailure::Missing, "COM3", "the device does not exist",
                                 "cannot open COM3: the device does not exist"});
       return o;
     },
     RunEnding::Normal, ExitNoModem, ModemClaim::Old, {},
     "no modem was flashed: cannot open COM1 (COM9): the device does not exist; nothing was written to any port"},
    {"NamedPathMissing",
     [] {
       RunOutcome o;
       o.NoModemFound = true;
       // Like the case before, with a path in place of a Windows name: being named by the user
       // decides whether a missing device is mentioned, not the form of its name.
       o.PortFailures.push_back({1, SerialOpenFailure::Missing, "/dev/ttyUSB7", "the device does not exist",
                                 "cannot open COM1 (/dev/ttyUSB7): the device does not exist"});
       return o;
     },
     RunEnding::Normal, ExitNoModem, ModemClaim::Old, {},
     "no modem was flashed: cannot open COM1 (/dev/ttyUSB7): the device does not exist; nothing was written"},
    {"Declined", [] { return RunOutcome{}; }, RunEnding::Declined, ExitNotFlashed, ModemClaim::Old, {},
     "the flash was not started before anything was written to it"},
};

class ReportTable : public ::testing::TestWithParam<ReportCase> {};

// Feeds each row's record and ending to ReportRun, checks the result against the row, then checks
// rules that hold across the table whatever the row says.
TEST_P(ReportTable, StatusClaimStagesAndWordsFollowFromTheRecord) {
  const ReportCase& c = GetParam();
  RunEnd end;
  end.Ending = c.Ending;
  end.Port = 2;
  end.Device = "/dev/ttyUSB1";
  // Index 0 stands for COM1, so in each row COM1 counts as named by the user. The missing-port
  // cases depend on this: their COM2 and COM3 entries stay unsaid.
  end.NamedPorts = {true, false, false, false};
  // The cause is set only for stopped runs; the verdict repeats it word for word, as in "stopped
  // by a signal (SIGTERM) during the final reset".
  if (c.Ending == RunEnding::Stopped) end.StopCause = "stopped by a signal (SIGTERM)";
  const RunReport report = ReportRun(c.Record(), end);
  EXPECT_EQ(report.Status, c.Status);
  // Holds for this table but not in general: a dry run that passes also exits with ExitFlashed
  // while Flashed is false, so such a record needs a test of its own.
  EXPECT_EQ(report.Flashed, c.Status == ExitFlashed);
  // Where no modem was found, the country was refused or no flash was started, the claim is left
  // unchecked.
  if (c.Status != ExitNoModem && c.Status != ExitRefused && c.Record().FlashStarted) {
    EXPECT_EQ(report.Claim, c.Claim);
  }
  EXPECT_EQ(report.Stages, c.Stages);
  EXPECT_NE(report.Verdict.find(c.Words), std::string::npos) << report.Verdict;
  // A flashed modem is the only one the sentence calls flashed, and only it claims the reset.
  EXPECT_EQ(report.Verdict.rfind("COM2 (/dev/ttyUSB1) was flashed: ", 0) == 0, report.Flashed) << report.Verdict;
  // Stricter than ResetHanded: a reset handed to a line that was then lost must not be claimed.
  EXPECT_EQ(report.ClaimsReset, report.Flashed);
  // Goes one way only. A report that denies the reset must have a record without one, but a record
  // without one need not lead to a denial.
  if (report.DeniesReset) {
    EXPECT_FALSE(c.Record().ResetSent());
  }
}

// The row's Name becomes the end of the test's name, so it must be unique in the table and made of
// letters, digits or underscores, or the test program refuses it.
INSTANTIATE_TEST_SUITE_P(Records, ReportTable, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.Name); });

// The advice names the program the user ran, in the language asked for, and a catalogue text it
// quotes is the log's, in the same language.
TEST(ReportWords, AdviceNamesTheProgramRunInTheLanguageOfTheLog) {
  RunOutcome o = Started();
  Whole(o.Boot, StartCodeAnswer::Corrupt);
  Whole(o.Main, StartCodeAnswer::Starting);
  // The rest of the record is a full success, so this failure alone must shape the sentence,
  // including the log text quoted in brackets.
  o.Main.Verdict = UploadVerdictAnswer::NoRxData;
  RunEnd end;
  end.Port = 1;
  end.Program = "strata-upgrade.exe";
  // Indexed by language number less one. Some literals are split after an escape because a hex
  // escape takes in every hex digit that follows: in "\xC3\xA7" "age" the letter a would otherwise
  // become part of the escape.
  const char* const expected[] = {
      "COM1 was not flashed: the main code was sent whole, but the boot loader reported a programming failure "
      "(\"Flash programming was not successful.\"); running strata-upgrade.exe again flashes it again",
      "COM1 wurde nicht geflasht: der Hauptcode wurde vollst\xC3\xA4ndig gesendet, aber der Bootloader meldete einen "
      "Programmierfehler (\"Das flashen war nicht erfolgreich.\"); ein erneuter Start von strata-upgrade.exe flasht es "
      "noch einmal",
      "COM1 n'a pas \xC3\xA9t\xC3\xA9 flash\xC3\xA9 : le code principal a \xC3\xA9t\xC3\xA9 envoy\xC3\xA9 en entier, "
      "mais le chargeur d'amor\xC3\xA7" "age a signal\xC3\xA9 un \xC3\xA9" "chec de programmation (\"La programmation par "
      "flash a \xC3\xA9" "chou\xC3\xA9.\") ; relancer strata-upgrade.exe le flashe de nouveau",
  };
  for (int language = 1; language <= 3; ++language) {
    EXPECT_EQ(ReportRun(o, end, language).Verdict, expected[language - 1]) << language;
  }
  // The remaining languages are not spelled out. The English word "flashed" must be absent, which
  // catches a text that falls back to English, and the program's name must come through unchanged.
  for (int language = 4; language <= LanguageCount; ++language) {
    const std::string verdict = ReportRun(o, end, language).Verdict;
    EXPECT_EQ(verdict.find("flashed"), std::string::npos) << verdict;
    EXPECT_NE(verdict.find("strata-upgrade.exe"), std::string::npos) << verdict;
  }
}

}  // namespace

namespace {

// A port's refusal is said in the verdict's language; what the system named (a program, a PID)
// stays as it is.
TEST(ReportWords, RefusedPortsAreSaidInTheVerdictsLanguage) {
  RunOutcome o;
  o.NoModemFound = true;
  // The last field of each entry is cut to "...", so the sentences expected below have to be built
  // from the port number, the device and the reason, not copied from it.
  o.PortFailures = {
      {1, SerialOpenFailure::NoPermission, "/dev/ttyS0",
       "permission denied - add your user to the dialout group and log in again", "cannot open COM1 (/dev/ttyS0): ..."},
      {2, SerialOpenFailure::InUse, "/dev/ttyS1", "in use by PID 42 (minicom)", "cannot open COM2 (/dev/ttyS1): ..."},
  };
  // Language 2 is German, as in the table of the test above. No port is named by the user here: a
  // refused or busy port is reported anyway, unlike a missing one.
  const std::string german = ReportRun(o, {}, 2).Verdict;
  EXPECT_NE(german.find("COM1 (/dev/ttyS0) l\xC3\xA4sst sich nicht \xC3\xB6" "ffnen: Zugriff verweigert - nehmen Sie"),
            std::string::npos)
      << german;
  EXPECT_NE(german.find("COM2 (/dev/ttyS1) l\xC3\xA4sst sich nicht \xC3\xB6" "ffnen: belegt von PID 42 (minicom)"),
            std::string::npos)
      << german;
  // Without a language argument the verdict is in English. The "; " at the end checks that the
  // reason closes there, with nothing added after the program's name.
  EXPECT_NE(ReportRun(o, {}).Verdict.find("cannot open COM2 (/dev/ttyS1): in use by PID 42 (minicom); "),
            std::string::npos);
}

// A device the user named that is not there is the cause, not a modem to switch on; an unnamed
// row without a device stays unsaid.
TEST(RunReport, ANamedPortThatIsMissingIsTheCause) {
  RunOutcome o;
  o.NoModemFound = true;
  o.PortFailures.push_back({1, SerialOpenFailure::Missing, "/dev/ttyUSB9", "the device does not exist",
                            "cannot open COM1 (/dev/ttyUSB9): the device does not exist"});
  RunEnd end;
  // The same record is reported twice. With no port named, the missing device is passed over and
  // the advice is to connect the modem.
  EXPECT_NE(ReportRun(o, end).Verdict.find("connect and switch on the modem"), std::string::npos);
  // This flag is the only change between the two reports, so it alone must turn the advice into
  // the stated cause. COM1 is at index 0.
  end.NamedPorts[0] = true;
  const RunReport named = ReportRun(o, end);
  EXPECT_EQ(named.Status, ExitNoModem);
  EXPECT_EQ(named.Verdict, "no modem was flashed: cannot open COM1 (/dev/ttyUSB9): the device does not exist; "
                           "nothing was written to any port; once that is seen to, running pelmora-flash again is safe");
}

// A dry run that passed the checks says what it would flash, and claims nothing of the modem.
TEST(RunReport, ADryRunSaysWhatItWouldFlash) {
  RunOutcome o;
  // FlashStarted is set as in a real run; DryRun and WouldFlash must keep the report from treating
  // it as one that wrote to the modem.
  o.FlashStarted = o.DryRun = o.WouldFlash = true;
  o.Main.Planned = true;
  RunEnd end;
  end.Port = 2;
  end.Device = "/dev/ttyUSB1";
  RunReport report = ReportRun(o, end);
  // The status means that the checks passed, while Flashed stays false and no stage is listed, so
  // a caller cannot take success as proof of new code.
  EXPECT_EQ(report.Status, ExitFlashed);
  EXPECT_FALSE(report.Flashed);
  EXPECT_TRUE(report.Stages.empty());
  EXPECT_EQ(report.Verdict, "COM2 (/dev/ttyUSB1) would be flashed with the main code: a dry run, so nothing but the "
                            "probe and the country query reached the modem");
  // The stages named follow from what is planned: main alone before this, both after it.
  o.Boot.Planned = true;
  EXPECT_NE(ReportRun(o, end).Verdict.find("with the boot and the main code"), std::string::npos);
  // A stop outranks WouldFlash: a dry run that was cut short must not exit as if its checks had
  // counted.
  end.Ending = RunEnding::Stopped;
  EXPECT_NE(ReportRun(o, end).Status, ExitFlashed);
}

}  // namespace
