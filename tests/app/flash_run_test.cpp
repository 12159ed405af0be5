// Whole runs of the utility against the virtual modem, each checking the event log line by line.
#include "tests/app/flash_run_fixture.h"

#include <algorithm>
#include <functional>
#include <set>

namespace {

using Lines = std::vector<std::string>;

// What a clean boot stage logs on COM2, in order. The port is part of the texts, so a test that
// compares against this list has to put its modem on COM2. The "(1)" in the first and third lines
// marks the boot stage; the other lines read the same in both stages.
const Lines BootStageLines = {
    "Flash data integrity check passed..  (1)",
    "Entering FLASH mode on COM2.",
    "Modem needs flash update #1..  (1)",
    "Programming FLASHROM on COM2.",
    "Flash file upload sent successfully.",
    "Checking modem integrity...",
    "Modem responded correctly -- starting modem code.",
};

// Differs from BootStageLines in the stage mark "(2)" alone. The shared lines matter for LogFrom,
// which stops at the first match: "Flash file upload sent successfully." finds the boot stage's
// line when a boot upload succeeded, and the main stage's when the boot archive was dropped.
const Lines MainStageLines = {
    "Flash data integrity check passed..  (2)",
    "Entering FLASH mode on COM2.",
    "Modem needs flash update #1..  (2)",
    "Programming FLASHROM on COM2.",
    "Flash file upload sent successfully.",
    "Checking modem integrity...",
    "Modem responded correctly -- starting modem code.",
};

Lines Concat(std::initializer_list<Lines> parts) {
  Lines all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Takes the list by value, so the shared constants stay as they are. rfind(prefix, 0) can match at
// position 0 alone, which makes it a starts-with test: "Modem needs flash update" drops both the
// "#1..  (1)" and the "#1..  (2)" line and leaves the rest of their stages.
Lines Without(Lines lines, const std::string& prefix) {
  std::erase_if(lines, [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
  return lines;
}

TEST_F(FlashRunTest, TwoStageRunOnCom2LogsEveryLineInOrder) {
  VirtualModem& modem = AddModem(2);
  Start();
  // The ports with no device attached add no line here. That differs from ports prepared with
  // AttachNothing, whose probes log "No device present on COMn."; see
  // NoModemAnywhereEndsTheDetection.
  EXPECT_EQ(Log(), (Lines{"STRATA56 flash utility initialized...", "Device present on COM2.",
                          "Press the FLASH! button to begin flashing the currently selected modem."}));
  EXPECT_EQ(Form().Edit2.Text(), "STRATA56 modem found.");
  EXPECT_EQ(Form().Edit1.Text(), "No modem found.");
  EXPECT_TRUE(Form().CheckBox2.Checked());
  EXPECT_TRUE(Form().CheckBox2.Enabled());
  EXPECT_FALSE(Form().CheckBox1.Enabled());
  EXPECT_EQ(Form().SearchPopup(), nullptr);
  EXPECT_FALSE(Front.PopupVisible);

  PressFlash();

  EXPECT_EQ(LogFrom("Flash data integrity check passed..  (1)"),
            Concat({BootStageLines, MainStageLines, {"Resetting modem...", "Complete."}}));
  // A fatal check, since the two lines below index the uploads: with fewer than two the test stops
  // here instead of reading past the end.
  ASSERT_EQ(modem.Uploads().size(), 2u);
  EXPECT_EQ(modem.Uploads()[0].Text, BootHex);
  EXPECT_EQ(modem.Uploads()[1].Text, MainHex);
  EXPECT_TRUE(modem.ResetReceived());
  EXPECT_TRUE(Front.ErrorBoxes.empty());
  EXPECT_FALSE(TempFilesLeft());
  // The controls at the end of a run.
  EXPECT_TRUE(Form().Button4.Enabled());
  EXPECT_TRUE(Form().Button1.Enabled());
  EXPECT_FALSE(Form().Button2.Enabled());
  EXPECT_FALSE(Form().Label9.Visible());
  EXPECT_FALSE(Form().Gauge1.Visible());
  EXPECT_EQ(Form().Gauge1.Progress(), 0);
  EXPECT_FALSE(Form().Timer1.Enabled());
  EXPECT_FALSE(Form().ApdComPort1.Open());
  const RunOutcome& outcome = App->Outcome();
  EXPECT_TRUE(outcome.ResetSent());
  EXPECT_TRUE(outcome.Boot.Programmed());
  EXPECT_TRUE(outcome.Main.Programmed());
}

// An empty BootModel by itself makes the run skip the boot stage, as BootStageSkipped shows. With
// IgnoreModel set the empty texts no longer matter: both stages run, and the log differs from a
// clean run by the missing "Modem needs flash update" lines.
TEST_F(FlashRunTest, IgnoreModelFlashesWithoutAskingForTheModel) {
  Pack.Trailer.IgnoreModel = true;
  Pack.Trailer.BootModel.clear();
  Pack.Trailer.MainModel.clear();
  VirtualModem& modem = AddModem(2);
  Start();
  PressFlash();
  EXPECT_EQ(LogFrom("Flash data integrity check passed..  (1)"),
            Without(Concat({BootStageLines, MainStageLines, {"Resetting modem...", "Complete."}}),
                    "Modem needs flash update"));
  // ATI0 is how the run asks the modem for its model. A count of zero shows that the question was
  // left out, not merely that its answer went unlogged.
  EXPECT_EQ(std::count(modem.Commands().begin(), modem.Commands().end(), "ATI0"), 0);
  EXPECT_EQ(modem.Uploads().size(), 2u);
}

TEST_F(FlashRunTest, GaugeFollowsTheUploadAndIsClampedAtTheHexSize) {
  AddModem(2);
  Start();
  std::int64_t highest = 0;
  bool shownDuringUpload = false;
  std::vector<std::string> captions;
  // Records the gauge at each notification, because it is cleared by the end of the run and then
  // shows nothing of the upload. A caption equal to the last one kept is dropped, so the list
  // holds the changes. Registered after Start, so it follows the flashing and not the detection.
  Form().Gauge1.Observe([&] {
    if (captions.empty() || captions.back() != Form().Gauge1.Caption()) captions.push_back(Form().Gauge1.Caption());
    highest = std::max(highest, Form().Gauge1.Progress());
    shownDuringUpload = shownDuringUpload || (Form().Gauge1.Visible() && Form().Label9.Visible());
    EXPECT_LE(Form().Gauge1.Progress(), Form().Gauge1.MaxValue());
  });
  PressFlash();
  EXPECT_TRUE(shownDuringUpload);
  // MainHex is the longer of the two files, so the highest value over both stages has to be its
  // size. A gauge that stopped short of the end, or ran past it, would miss this figure.
  EXPECT_EQ(highest, static_cast<std::int64_t>(MainHex.size()));
  // Inside the bar: the stage and its share, from 0% to 100% of each, and nothing once it is over.
  const auto has = [&](const char* caption) { return std::find(captions.begin(), captions.end(), caption) != captions.end(); };
  for (const char* caption : {"Boot code  0%", "Boot code  100%", "Main code  0%", "Main code  100%"}) {
    EXPECT_TRUE(has(caption)) << caption;
  }
  for (const std::string& caption : captions) {
    EXPECT_TRUE(caption.empty() || caption.rfind("Boot code  ", 0) == 0 || caption.rfind("Main code  ", 0) == 0) << caption;
  }
  EXPECT_EQ(Form().Gauge1.Caption(), "");
}

// The port a modem to flash was found on stays the run's own from its probe until step 99 or
// "&Start Over"; ports without one are not kept.
TEST_F(FlashRunTest, TheRunKeepsThePortsOfItsModemsUntilItEnds) {
  AddModem(2);
  AddModem(4);
  Start();
  EXPECT_EQ(Devices.KeptClaims, (std::set<int>{2, 4}));
  Form().Button4.Click();
  // Stops as soon as the search stands at its first port, before COM2 and COM4 come round again.
  // Waiting for the whole search would prove nothing: by then both ports are claimed anew and the
  // set reads {2, 4} as before.
  Loop.RunUntil([this] { return Ctx().Step == FlashStep::ProbeCom1; });
  EXPECT_TRUE(Devices.KeptClaims.empty());
  RunToRest();
  EXPECT_EQ(Devices.KeptClaims, (std::set<int>{2, 4}));
  PressFlash();
  EXPECT_EQ(Ctx().Step, FlashStep::EndOfRun);
  EXPECT_TRUE(Devices.KeptClaims.empty());
}

// Two independent ways for a package to go without a boot stage: no boot archive at all, or an
// archive whose model text in the trailer is empty. The cases set one flag each, so neither
// condition leans on the other.
struct SkipCase {
  const char* Name;
  bool NoBootArchive;
  bool EmptyBootModel;
};

class BootStageSkipped : public FlashRunTest, public ::testing::WithParamInterface<SkipCase> {};

TEST_P(BootStageSkipped, RunStartsWithTheMainCode) {
  const SkipCase c = GetParam();
  if (c.NoBootArchive) Pack.Boot.reset();
  if (c.EmptyBootModel) Pack.Trailer.BootModel.clear();
  // Goes with dropping the boot stage: the first upload the modem gets is then the main code.
  // ModemOptions is read when AddModem builds the modem, and Pack when Start writes the utility,
  // so changes have to come before those calls.
  ModemOptions.BootUploads = 0;
  VirtualModem& modem = AddModem(2);
  Start();
  PressFlash();
  EXPECT_EQ(LogFrom("Flash data integrity check passed..  (2)"),
            Concat({MainStageLines, {"Resetting modem...", "Complete."}}));
  EXPECT_TRUE(LogFrom("Flash data integrity check passed..  (1)").empty());
  ASSERT_EQ(modem.Uploads().size(), 1u);
  EXPECT_EQ(modem.Uploads()[0].Text, MainHex);
}

INSTANTIATE_TEST_SUITE_P(Trailers, BootStageSkipped,
                         ::testing::Values(SkipCase{"BootLengthZero", true, false},
                                           SkipCase{"BootModelEmpty", false, true}),
                         [](const auto& info) { return std::string(info.param.Name); });

// The mismatch is found after flash mode has been entered, so the boot stage leaves three lines
// before the run goes on to the main code. The refusal costs the boot upload and nothing else: the
// main file still arrives and the reset follows.
TEST_F(FlashRunTest, BootModelRefusedSkipsToTheMainCode) {
  ModemOptions.BootModel = "OTHER";
  ModemOptions.BootUploads = 0;
  VirtualModem& modem = AddModem(2);
  Start();
  PressFlash();
  EXPECT_EQ(LogFrom("Flash data integrity check passed..  (1)"),
            Concat({{"Flash data integrity check passed..  (1)", "Entering FLASH mode on COM2.",
                     "This application does not work with this modem product code..  (1)"},
                    MainStageLines,
                    {"Resetting modem...", "Complete."}}));
  ASSERT_EQ(modem.Uploads().size(), 1u);
  EXPECT_EQ(modem.Uploads()[0].Text, MainHex);
  EXPECT_FALSE(TempFilesLeft());
}

// The same mismatch at the main stage has no further stage to fall back on, so the run ends with
// "Complete." and no reset. The boot model still matches here.
TEST_F(FlashRunTest, MainModelRefusedEndsTheRun) {
  ModemOptions.MainModel = "OTHER";
  AddModem(2);
  Start();
  PressFlash();
  EXPECT_EQ(LogFrom("Flash data integrity check passed..  (2)"),
            (Lines{"Flash data integrity check passed..  (2)", "Entering FLASH mode on COM2.",
                   "This application does not work with this modem product code..  (2)", "Complete."}));
  EXPECT_FALSE(App->Outcome().ResetHanded);
  EXPECT_FALSE(TempFilesLeft());
}

TEST_F(FlashRunTest, TheProgressBarStartsTheMainStageEmpty) {
  AddModem(2);
  Start();
  std::map<FlashStep, std::int64_t> progress;
  // emplace keeps the first value stored for a step, so a step entered more than once reports its
  // first entry. The callback is set after Start to leave out the detection steps. The at() calls
  // below throw for a step that was not reached, which fails the test.
  App->OnStepEntered = [&](FlashStep step) { progress.emplace(step, Form().Gauge1.Progress()); };
  PressFlash();
  EXPECT_EQ(progress.at(FlashStep::BetweenStages), static_cast<std::int64_t>(BootHex.size()));
  EXPECT_EQ(progress.at(FlashStep::CutOutMain), 0);
  EXPECT_EQ(progress.at(FlashStep::Finish), static_cast<std::int64_t>(MainHex.size()));
}

TEST_F(FlashRunTest, MainLengthZeroEndsAfterTheBootStageWithoutAReset) {
  Pack.Main.reset();
  VirtualModem& modem = AddModem(2);
  Start();
  PressFlash();
  EXPECT_EQ(LogFrom("Flash data integrity check passed..  (1)"), Concat({BootStageLines, {"Complete."}}));
  EXPECT_FALSE(modem.ResetReceived());
}

TEST_F(FlashRunTest, FailedUploadIsNotAlsoReportedAsSent) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows refuses to remove the file under the run";
#endif
  // One model text for both stages: the modem's answer to ATI0 then does not depend on whether
  // its boot code took.
  Pack.Trailer.MainModel = "P56B";
  ModemOptions.MainModel.clear();
  VirtualModem& modem = AddModem(2);
  Start();
  // The boot HEX file vanishes between the programming command and the upload.
  Form().Memo1.ObserveLines([&](const std::string& line) {
    // This line is logged in both stages, so the upload phase and the empty upload list pin the
    // removal down to the boot stage. It happens while the line is being added, early enough to
    // take the file away before the upload reads it. HexTempName is the program's name for the
    // file; MapTempName gives the path on disk.
    if (line == "Programming FLASHROM on COM2." && Ctx().UploadPhase == 1 && modem.Uploads().empty()) {
      std::filesystem::remove(MapTempName(Ctx().HexTempName));
    }
  });
  PressFlash();
  // The two failure lines stand in place of "sent successfully" and "Checking modem integrity...".
  // The modem still answers the start command, so the run goes on to a complete main stage, reset
  // included.
  EXPECT_EQ(LogFrom("Flash data integrity check passed..  (1)"),
            Concat({{"Flash data integrity check passed..  (1)", "Entering FLASH mode on COM2.",
                     "Modem needs flash update #1..  (1)", "Programming FLASHROM on COM2.",
                     "Flash file upload did not complete successfully.", "Flash programming was not successful.",
                     "Modem responded correctly -- starting modem code."},
                    MainStageLines,
                    {"Resetting modem...", "Complete."}}));
  EXPECT_FALSE(App->Outcome().Boot.WholeFileAccepted());
  EXPECT_TRUE(App->Outcome().Main.WholeFileAccepted());
  EXPECT_TRUE(Form().Button1.Enabled());
}

TEST_F(FlashRunTest, LineDroppedDuringTheUploadStopsTheRunWithAnErrorBox) {
  // Places the cut inside the boot upload. The 3000 bytes of boot code take at least 6000 hex
  // digits, so half the file plus 400 falls short of its end, whatever part of the 400 earlier
  // commands use up: for a file of 8000 characters the line drops at 4400.
  ModemOptions.Faults.DropAfterBytes = 400 + static_cast<long long>(BootHex.size()) / 2;
  AddModem(2);
  Start();
  PressFlash();
  // The list ends without "Complete." because the error box stops the sequencer at the integrity
  // check. RunToRest returns through its test of ErrorBoxes, not through a step of rest.
  EXPECT_EQ(LogFrom("Programming FLASHROM on COM2."),
            (Lines{"Programming FLASHROM on COM2.", "Flash file upload did not complete successfully.",
                   "Checking modem integrity..."}));
  EXPECT_EQ(Front.ErrorBoxes.size(), 1u);
  EXPECT_FALSE(Form().Timer1.Enabled());
  EXPECT_FALSE(App->Outcome().Boot.WholeFileAccepted());
  EXPECT_TRUE(App->Outcome().LineLost);
}

TEST_F(FlashRunTest, NoRxDataTimeoutIsLoggedAndTheMainStageStillResets) {
  Pack.Boot.reset();
  ModemOptions.BootUploads = 0;
  ModemOptions.Faults.FailVerdict = true;
  AddModem(2);
  Start();
  PressFlash();
  // A failure reported in time takes the place of "Checking modem integrity..." and does not end
  // the stage: the start command still goes out, its answer is logged, and the reset follows.
  // Verdict and start answer are separate results.
  EXPECT_EQ(LogFrom("Flash file upload sent successfully."),
            (Lines{"Flash file upload sent successfully.", "Flash programming was not successful.",
                   "Modem responded correctly -- starting modem code.", "Resetting modem...", "Complete."}));
  EXPECT_EQ(App->Outcome().Main.Verdict, UploadVerdictAnswer::NoRxData);
  EXPECT_TRUE(App->Outcome().ResetSent());
}

TEST_F(FlashRunTest, NoVerdictInTimeCountsAsSuccess) {
  ModemOptions.Faults.NoVerdict = true;
  VirtualModem& modem = AddModem(2);
  Start();
  PressFlash();
  EXPECT_EQ(LogFrom("Flash data integrity check passed..  (1)"),
            Concat({BootStageLines, MainStageLines, {"Resetting modem...", "Complete."}}));
  EXPECT_EQ(modem.Uploads().size(), 2u);
}

TEST_F(FlashRunTest, CommandModeAfterTheBootUploadFailsTheRun) {
  ModemOptions.Faults.CommandModeAfterUpload = true;
  VirtualModem& modem = AddModem(2);
  Start();
  PressFlash();
  // The boot upload itself was accepted, but a modem found in command mode afterwards is not sent
  // the main code: the run ends after one upload and without a reset.
  EXPECT_EQ(LogFrom("Flash file upload sent successfully."),
            (Lines{"Flash file upload sent successfully.", "Checking modem integrity...",
                   "Modem is in command mode...", "Complete."}));
  EXPECT_EQ(modem.Uploads().size(), 1u);
  EXPECT_FALSE(TempFilesLeft());
  EXPECT_FALSE(App->Outcome().ResetHanded);
}

TEST_F(FlashRunTest, FailureIsLoggedInDebugModeWhenTheBootCodeIsDead) {
  ModemOptions.Faults.CommandModeAfterUpload = true;
  AddModem(2);
  // Upper case here and "/kx" in the other debug tests: both spellings switch debug mode on.
  // "Failure..." is the line it adds; CommandModeAfterTheBootUploadFailsTheRun has the same fault
  // without it.
  Start({"/KX"});
  PressFlash();
  const Lines tail = LogFrom("Modem is in command mode...");
  EXPECT_EQ(tail, (Lines{"Modem is in command mode...", "Failure...", "Complete."}));
}

TEST_F(FlashRunTest, DebugModeDumpsTheTrailerAndEchoesTheModem) {
  Pack.Trailer.Countries[1] = true;
  ModemOptions.CountryCode = 1;
  // With a progress line per 100 records, the boot code gives one at 100, and the next would be
  // due at 200. Its 188 records come from 3000 bytes at 16 a record: 187 full ones and one of 8.
  ModemOptions.ProgressEveryRecords = 100;
  Devices.Pacing = true;  // the progress line comes while the upload is still running
  AddModem(2);
  Start({"/kx"});
  // The two lengths are read back from the running program, as they depend on how the members were
  // packed. "US/CanadaJapan" is two country names, entries 0 and 1, written without a separator;
  // entry 0 is set by the fixture.
  EXPECT_EQ(Log(), (Lines{"STRATA56 flash utility initialized...",
                          "Boot Length  = " + std::to_string(Ctx().Trailer.BootLength),
                          "Main Length  = " + std::to_string(Ctx().Trailer.MainLength),
                          "Boot Model   = P56B", "Main Model   = P56M", "Ignore Model = False",
                          "Built For    = Test bench", "ATI3 Response= STRATA56", "Language     = English",
                          "Countries    = US/CanadaJapan", "Device present on COM2.", "Debug mode is active.",
                          "Press the FLASH! button to begin flashing the currently selected modem."}));
  PressFlash();
  // The boot code has 188 records: one progress line, echoed as the modem sent it.
  const Lines boot = LogFrom("Flashing boot code...");
  ASSERT_GE(boot.size(), 3u);
  // The echo takes nothing before the upload starts: the line holds what the modem said during it.
  EXPECT_EQ(boot[1], "\r\nProgrammed 100 records\r");
  EXPECT_EQ(boot[2], "Flash file upload sent successfully.");
  const Lines tail = LogFrom("Flashing main code...");
  ASSERT_FALSE(tail.empty());
  // Taken from the end, since the number of progress lines echoed before them depends on the size
  // of the main code.
  EXPECT_EQ(Lines(tail.end() - 4, tail.end()),
            (Lines{"Modem responded correctly -- starting modem code.", "Rewriting NVRAM templates 0 and 1...",
                   "Resetting modem...", "Complete."}));
}

TEST_F(FlashRunTest, GermanRunSpeaksGerman) {
  Pack.Trailer.Language = 1;
  AddModem(2);
  Start();
  PressFlash();
  EXPECT_EQ(Log().front(), "STRATA56 Flash-Utility wird initialisiert...");
  // The umlaut is one byte, E4, as in Latin-1, not the two bytes of UTF-8. The escape ends by
  // itself because the "t" after it is not a hex digit; a letter from a to f there would be read
  // as part of it.
  EXPECT_EQ(Log()[1], "Ein Ger\xE4t wurde gefunden an COM2.");
  EXPECT_EQ(Log().back(), "Fertig.");
  EXPECT_NE(std::find(Log().begin(), Log().end(), "Starte die Flash-Phase an COM2."), Log().end());
  EXPECT_NE(std::find(Log().begin(), Log().end(), "Programmiere FLASHROM...2."), Log().end());
  EXPECT_EQ(Form().Label6.Caption(), "Modem Type Installed");
}

TEST_F(FlashRunTest, ItalianRunRenamesTheModelColumn) {
  Pack.Trailer.Language = 3;
  AddModem(2);
  Start();
  EXPECT_EQ(Form().Label6.Caption(), "Tipi Di Modem Installato");
  EXPECT_EQ(Form().Edit2.Text(), "STRATA56 modem found.");
  PressFlash();
  EXPECT_EQ(Log().back(), "Completo.");
  EXPECT_NE(std::find(Log().begin(), Log().end(), "Programmare FLASHROM su COM2."), Log().end());
}

TEST_F(FlashRunTest, NoModemAnywhereEndsTheDetection) {
  for (int n = 1; n <= 4; ++n) Devices.AttachNothing(n);
  Start();
  EXPECT_EQ(Log(), (Lines{"STRATA56 flash utility initialized...", "No device present on COM1.",
                          "No device present on COM2.", "No device present on COM3.", "No device present on COM4.",
                          "No modems found to FLASH.",
                          "Ensure that you have your modem installed and press the \"Start Over\" button.",
                          "Complete."}));
  for (int n = 1; n <= 4; ++n) EXPECT_EQ(Form().EditOf(n).Text(), "No modem found.");
  EXPECT_TRUE(Form().Button4.Enabled());
  EXPECT_TRUE(Form().Button1.Enabled());
  EXPECT_FALSE(Form().Button2.Enabled());
  EXPECT_FALSE(Front.PopupVisible);
  EXPECT_TRUE(App->Outcome().NoModemFound);
}

TEST_F(FlashRunTest, TwoModemsLeaveTheLaterTickedAndBothSelectable) {
  AddModem(1);
  // The reference stays good because Modems holds pointers: growing the vector moves the pointers,
  // not the modems. The shared stage lists name COM2, so this run on COM3 is checked by single
  // lines.
  VirtualModem& third = AddModem(3);
  Start();
  EXPECT_EQ(Log().back(), "Ensure that the correct modem is selected, and press the FLASH! button.");
  EXPECT_FALSE(Form().CheckBox1.Checked());
  EXPECT_TRUE(Form().CheckBox3.Checked());
  EXPECT_TRUE(Form().CheckBox1.Enabled());
  EXPECT_TRUE(Form().CheckBox3.Enabled());
  PressFlash();
  EXPECT_NE(std::find(Log().begin(), Log().end(), "Entering FLASH mode on COM3."), Log().end());
  EXPECT_EQ(third.Uploads().size(), 2u);
}

TEST_F(FlashRunTest, ClearingTheTickBeforeTheRunStartsFlashesNothing) {
  AddModem(2);
  Start();
  // Clicks directly instead of calling PressFlash, which would run on to the next rest and leave
  // no moment for clearing the tick. The run then finds nothing selected and goes back to waiting
  // with its controls restored; ticking the box again enables the button.
  Form().Button2.Click();
  Form().CheckBox2.Click();  // within the one interval before step 21
  RunToRest();
  EXPECT_EQ(Ctx().Step, FlashStep::WaitForUser);
  EXPECT_EQ(Log().back(), "Press the FLASH! button to begin flashing the currently selected modem.");
  EXPECT_TRUE(Form().Button1.Enabled());
  EXPECT_TRUE(Form().Button4.Enabled());
  EXPECT_TRUE(Form().CheckBox2.Enabled());
  Form().CheckBox2.Click();
  EXPECT_TRUE(Form().Button2.Enabled());
}

TEST_F(FlashRunTest, ModemOfAnotherProductIsNotOffered) {
  ModemOptions.ProductName = "OTHER MODEM";
  AddModem(2);
  Start();
  EXPECT_EQ(Form().Edit2.Text(), "Modem is not a STRATA56.");
  EXPECT_FALSE(Form().CheckBox2.Enabled());
  EXPECT_EQ(Log().back(), "Complete.");
}

TEST_F(FlashRunTest, ModemInItsBootLoaderWithCorruptCodeIsFlashedWithoutCountryCheck) {
  ModemOptions.Start = ModemStart::CodeCorrupt;
  ModemOptions.CountryCode = 999;  // would be refused if it were asked
  VirtualModem& modem = AddModem(4);
  Start();
  EXPECT_EQ(Lines(Log().begin() + 1, Log().begin() + 3),
            (Lines{"Modem is in flash mode... resetting COM4.", "Modem code is corrupt on COM"}));
  EXPECT_TRUE(Ctx().Ports(4).CodeDamaged);
  EXPECT_EQ(Form().Edit4.Text(), "STRATA56 modem found.");
  PressFlash();
  // ATY14 is the country question. With damaged code it is not sent, so the impossible country
  // goes unnoticed and both stages run.
  EXPECT_EQ(std::count(modem.Commands().begin(), modem.Commands().end(), "ATY14"), 0);
  EXPECT_EQ(modem.Uploads().size(), 2u);
  EXPECT_EQ(Log().back(), "Complete.");
}

TEST_F(FlashRunTest, ModemOfAnotherCountryIsRefusedAndTheProgramEnds) {
  Pack.Trailer.Countries = {};
  Pack.Trailer.Countries[5] = true;
  ModemOptions.CountryCode = 22;
  VirtualModem& modem = AddModem(2);
  Start();
  PressFlash();
  EXPECT_EQ(Front.MessageBoxes, (Lines{"Incorrect flash utility for modem."}));
  EXPECT_EQ(Front.LastIcon, MessageIcon::Error);
  // RunToRest came back because the window closed. The application object still exists at this
  // point, so the empty directory checked below is the program's own doing, not TearDown's.
  EXPECT_TRUE(Front.WindowClosed);
  EXPECT_TRUE(App->Outcome().Refused);
  EXPECT_TRUE(modem.Uploads().empty());
  // The sound went to the run's private directory for the box, and is gone with the run.
  EXPECT_TRUE(PrivateDirectoryEmpty());
  EXPECT_FALSE(TempFilesLeft());
}

TEST_F(FlashRunTest, StartOverAfterARunSearchesAgain) {
  AddModem(2);
  Start();
  PressFlash();
  ASSERT_EQ(Log().back(), "Complete.");
  Form().Button4.Click();
  EXPECT_TRUE(Log().empty());
  RunToRest();
  EXPECT_EQ(Front.PopupsShown, 2);
  EXPECT_EQ(Log(), (Lines{"STRATA56 flash utility initialized...", "Device present on COM2.",
                          "Press the FLASH! button to begin flashing the currently selected modem."}));
  EXPECT_TRUE(Form().Button2.Enabled());
}

TEST_F(FlashRunTest, EachProbeWritesItsFindingsMovesOnAndClosesThePort) {
  AddModem(1);
  AddModem(3);
  // Builds the application by hand, because Start would run the whole search before returning.
  // Here the loop is stopped after each probe to look at the state between two ports.
  const std::string program = (Dir / "pelmora-flash-test").string();
  WritePackedUtility(program, Pack);
  App = std::make_unique<FlashApplication>(Loop, Devices, Front, program, std::vector<std::string>{});
  App->Show();
  for (int port = 1; port <= 4; ++port) {
    // StepAfterProbe(port) is the step a probe hands on to, so the loop stops with this probe
    // finished and the next step still to come. The timer has to be on, or nothing would start
    // that step, and the port has to be closed by then, both in the component and at the device.
    Loop.RunUntil([&] { return Ctx().Step == StepAfterProbe(port); });
    EXPECT_EQ(Ctx().ProbePort, port);
    EXPECT_TRUE(Form().Timer1.Enabled()) << port;
    EXPECT_FALSE(Form().ApdComPort1.Open()) << port;
    EXPECT_FALSE(Devices.IsOpen(port)) << port;
    EXPECT_EQ(App->State(), RunState::Searching);
  }
  EXPECT_EQ(Ctx().ModemCount, 2);
  EXPECT_TRUE(Ctx().Ports(1).Flashable);
  EXPECT_FALSE(Ctx().Ports(2).Responded);
  EXPECT_TRUE(Ctx().Ports(3).Flashable);
  // The window keeps only the later tick.
  EXPECT_FALSE(Form().CheckBox1.Checked());
  EXPECT_TRUE(Form().CheckBox3.Checked());
  // COM2 and COM4 have nothing behind them: their probes caught the opening errors.
  EXPECT_EQ(App->Outcome().CaughtErrors.size(), 2u);
  RunToRest();
  EXPECT_EQ(App->State(), RunState::AwaitingFlash);
  EXPECT_FALSE(App->RunOver());
}

TEST_F(FlashRunTest, TheRunTellsItsEndOnceAndStartOverBeginsAgain) {
  AddModem(2);
  int ended = 0;
  const std::string program = (Dir / "pelmora-flash-test").string();
  WritePackedUtility(program, Pack);
  App = std::make_unique<FlashApplication>(Loop, Devices, Front, program, std::vector<std::string>{});
  // Set before Show so that the search is covered too: reaching the wait for the user is a rest,
  // not an end, and the count stays 0. RunOver is already true when the callback runs. Starting
  // over clears it without a second call.
  App->OnRunEnded = [&] {
    ++ended;
    EXPECT_TRUE(App->RunOver());
  };
  App->Show();
  RunToRest();
  EXPECT_EQ(ended, 0);
  PressFlash();
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(App->State(), RunState::Ended);
  Form().Button4.Click();
  EXPECT_FALSE(App->RunOver());
  RunToRest();
  EXPECT_EQ(App->State(), RunState::AwaitingFlash);
  EXPECT_EQ(ended, 1);
}

TEST_F(FlashRunTest, AnUnknownStepDoesNothingAtEveryTick) {
  AddModem(2);
  Start();
  // No step answers to 6, so ticks pass without a log line and the timer stays on. RunToRest would
  // not come back from that state, as its rest needs the timer off; hence the fixed stretch of
  // virtual time below.
  Ctx().Step = FlashStep{6};
  Form().Timer1.SetEnabled(true);
  const auto lines = Log().size();
  Loop.RunFor(2000);
  EXPECT_EQ(Ctx().Step, FlashStep{6});
  EXPECT_TRUE(Form().Timer1.Enabled());
  EXPECT_EQ(Log().size(), lines);
}

TEST_F(FlashRunTest, ARunTimeErrorInAStepStopsTheSequencerAndShowsTheErrorBox) {
  Pack.Trailer.Language = 5;  // no such column: the first message lookup fails
  AddModem(2);
  Start();
  ASSERT_EQ(Front.ErrorBoxes.size(), 1u);
  EXPECT_FALSE(Form().Timer1.Enabled());
  // The box ends the run: the window waits at the end for a new start.
  EXPECT_EQ(Ctx().Step, FlashStep::EndOfRun);
  EXPECT_TRUE(Log().empty());
}

TEST_F(FlashRunTest, AboutBoxDuringAWaitLeavesTheRunGoingOn) {
  AddModem(2);
  Start();
  // Clicked while step 70 pauses before restarting the modem's code.
  Form().Memo1.ObserveLines([&](const std::string& line) {
    // Upload phase 2 selects the main stage, as the line is logged in both. Posting puts the click
    // off until the loop next takes events, so it arrives during the step's wait and not inside
    // the call that is writing the log line.
    if (line == "Checking modem integrity..." && Ctx().UploadPhase == 2) Loop.Post([&] { Form().About1.Click(); });
  });
  PressFlash();
  EXPECT_EQ(Front.AboutBoxes, 1);
  EXPECT_EQ(Log().back(), "Complete.");
  EXPECT_TRUE(App->Outcome().ResetSent());
}

// Cutting 13 characters removes the closing record: ":00000001FF" is 11 characters and its line
// end takes two more. The boot member is whole, yet its "passed..  (1)" line is missing too,
// because the main member is checked before the first stage starts.
TEST_F(FlashRunTest, DamagedMainMemberStopsTheRunBeforeTheModemIsTouched) {
  // No end-of-file record: found only by expanding the main member, before the boot code goes.
  Pack.Main = PackedHex{Bytes(MainHex.substr(0, MainHex.size() - 13)), "MAIN.HEX", 0x2B08A000};
  VirtualModem& modem = AddModem(2);
  Start();
  PressFlash();
  EXPECT_EQ(LogFrom("Flash data integrity check failed.  Failure code  -6"),
            (Lines{"Flash data integrity check failed.  Failure code  -6", "Complete."}));
  EXPECT_TRUE(LogFrom("Flash data integrity check passed..  (1)").empty());
  EXPECT_EQ(std::count(modem.Commands().begin(), modem.Commands().end(), "ATGBOOT5"), 0);
  EXPECT_TRUE(modem.Uploads().empty());
  EXPECT_FALSE(TempFilesLeft());
}

TEST_F(FlashRunTest, MissingCodeAfterTheBootUploadIsMendedByTheMainStage) {
  // Limits the fault to the first upload, the boot code. A modem that reports its code missing
  // after that stage can still take the main code, so the run carries on and the modem ends up
  // with intact code.
  ModemOptions.Faults.FaultyUpload = 1;
  ModemOptions.Faults.CodeAfterUpload = ModemCode::Missing;
  VirtualModem& modem = AddModem(2);
  Start();
  PressFlash();
  Lines boot = BootStageLines;
  boot.back() = "Modem code is missing on COM";
  EXPECT_EQ(LogFrom("Flash data integrity check passed..  (1)"),
            Concat({boot, MainStageLines, {"Resetting modem...", "Complete."}}));
  EXPECT_EQ(modem.Uploads().size(), 2u);
  EXPECT_EQ(modem.Code(), ModemCode::Intact);
  EXPECT_EQ(App->Outcome().Boot.StartCode, StartCodeAnswer::Missing);
  EXPECT_EQ(App->Outcome().Main.StartCode, StartCodeAnswer::Starting);
}

TEST_F(FlashRunTest, LoaderThatGivesUpMidUploadStopsTheTransfer) {
  Pack.Boot.reset();
  ModemOptions.BootUploads = 0;
  // The line is held longer than the loader waits for data.
  ModemOptions.CtsHoldEvery = 5000;
  // A hold of 3000 ms against a timeout of 2000 ms leaves the loader without data for longer than
  // it allows. The first hold, after 5000 bytes, falls well inside the upload: 9000 bytes of main
  // code make at least 18000 hex digits.
  ModemOptions.CtsHoldMs = 3000;
  ModemOptions.RxTimeoutMs = 2000;
  Devices.Pacing = true;  // the rest of the file is still on its way when the loader gives up
  VirtualModem& modem = AddModem(2);
  Start();
  PressFlash();
  EXPECT_EQ(LogFrom("Programming FLASHROM on COM2."),
            (Lines{"Programming FLASHROM on COM2.", "Flash file upload did not complete successfully.",
                   "Flash programming was not successful.",
                   // The cut record is ended at once, so the start command reaches the loader on a
                   // line of its own and is answered.
                   "Modem code is corrupt.", "Resetting modem...", "Complete."}));
  EXPECT_EQ(modem.Account().RecordsAtPrompt, 0u);
  EXPECT_TRUE(App->Outcome().Main.LoaderGaveUp);
  EXPECT_FALSE(App->Outcome().Main.WholeFileAccepted());
  // Only what the port already held went out after the loader had stopped listening.
  EXPECT_LT(modem.BytesReceived(), 5000 + 2 * static_cast<long long>(ComPort::OutSize) + 1000);
  EXPECT_FALSE(TempFilesLeft());
}

// Compare NoRxDataTimeoutIsLoggedAndTheMainStageStillResets, where the report comes in time and
// "Checking modem integrity..." is not logged. Here the wait has run out, so that line comes first
// and the failure after it. The verdict is the same, VerdictLate records the difference, and the
// stage does not count as programmed although the start command is answered well.
TEST_F(FlashRunTest, AFailureReportAfterTheVerdictWaitIsReadBeforeTheStartCommand) {
  Pack.Boot.reset();
  ModemOptions.BootUploads = 0;
  ModemOptions.Faults.FailVerdict = true;
  ModemOptions.Faults.ReportDelayMs = 4000;  // after the wait, inside the pause before "ATGM"
  AddModem(2);
  Start();
  PressFlash();
  EXPECT_EQ(LogFrom("Flash file upload sent successfully."),
            (Lines{"Flash file upload sent successfully.", "Checking modem integrity...",
                   "Flash programming was not successful.", "Modem responded correctly -- starting modem code.",
                   "Resetting modem...", "Complete."}));
  EXPECT_EQ(App->Outcome().Main.Verdict, UploadVerdictAnswer::NoRxData);
  EXPECT_TRUE(App->Outcome().Main.VerdictLate);
  EXPECT_FALSE(App->Outcome().Main.Programmed());
}

TEST_F(FlashRunTest, ALoaderThatRestartsMidUploadStopsTheTransferAndKeepsItsCode) {
  Pack.Boot.reset();
  ModemOptions.BootUploads = 0;
  // Falls inside the upload, as the main file has at least 18000 hex digits. The old code is left
  // as it was and answers the start command normally, so a good start answer does not prove that
  // the new code is in place; Programmed has to be false all the same.
  ModemOptions.Faults.RestartAfterBytes = 10000;
  Devices.Pacing = true;
  VirtualModem& modem = AddModem(2);
  Start();
  PressFlash();
  EXPECT_EQ(LogFrom("Programming FLASHROM on COM2."),
            (Lines{"Programming FLASHROM on COM2.", "Flash file upload did not complete successfully.",
                   "Checking modem integrity...", "Modem responded correctly -- starting modem code.",
                   "Resetting modem...", "Complete."}));
  EXPECT_TRUE(App->Outcome().Main.LoaderRestarted);
  EXPECT_FALSE(App->Outcome().Main.Programmed());
  EXPECT_EQ(modem.Account().Main, StageCode::NotWritten);
  // A few records already on their way may still reach the prompt before the transfer stops, so
  // the bound is 3 and not 0.
  EXPECT_LE(modem.Account().RecordsAtPrompt, 3u);
}

// A pty takes the whole file at once and its output queue reads empty: a hang-up that comes
// within the file's line time cut the upload, whatever the queue said.
TEST_F(FlashRunTest, AHangUpWithinTheLineTimeOfABufferedFileIsALossDuringTheUpload) {
  Pack.Boot.reset();
  ModemOptions.BootUploads = 0;
  ModemOptions.Faults.DropAfterBytes = 300;
  Devices.Pacing = true;
  // With the output queue hidden, the loss has to be told from the time the paced line needs for
  // the file. The cut comes after 300 bytes, with most of the file still to go, so BytesDrained
  // must stay below FileBytes.
  Devices.HidesOutput = true;
  VirtualModem& modem = AddModem(2);
  Start();
  PressFlash();
  const Lines log = LogFrom("Programming FLASHROM on COM2.");
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[1], "Flash file upload did not complete successfully.");
  EXPECT_EQ(std::count(log.begin(), log.end(), "Flash file upload sent successfully."), 0);
  EXPECT_TRUE(App->Outcome().Main.UploadFailed);
  EXPECT_LT(App->Outcome().Main.BytesDrained, App->Outcome().Main.FileBytes);
  EXPECT_EQ(modem.Account().Main, StageCode::Partial);
}

// The same faulty dialogue with and without debug mode comes to the same steps and verdicts.
struct DialogueCase {
  const char* Name;
  // Changes the package and the modem's options before the first of the two runs. RunOnce alters
  // neither, so both runs work from the same arrangement.
  std::function<void(PackOptions&, VirtualModemOptions&)> Arrange;
};

class DebugModeChangesOnlyTheLog : public FlashRunTest, public ::testing::WithParamInterface<DialogueCase> {
 protected:
  // The results debug mode may not change. They are copied out of the application and the modem,
  // because the second RunOnce destroys both.
  struct RunSeen {
    Lines Log;
    bool Reset = false;
    bool Failed = false;
    int Sent = 0;
    StartCodeAnswer Last = StartCodeAnswer::None;
    std::size_t Uploads = 0;
  };
  RunSeen RunOnce(std::vector<std::string> args) {
    // The application goes before the modems, the same order as in TearDown. Loop, Devices and
    // Front carry over from the first run to the second; AddModem then puts a fresh modem on COM2.
    App.reset();
    Modems.clear();
    VirtualModem& modem = AddModem(2);
    Start(std::move(args));
    PressFlash();
    RunSeen seen;
    // What debug mode adds: its own lines and the modem's echoed lines (which keep their CR).
    const std::set<std::string> debugOnly = {"Flashing boot code...", "Flashing main code...",
                                             "Rewriting NVRAM templates 0 and 1...", "Failure..."};
    for (const std::string& line : Log()) {
      if (debugOnly.count(line) == 0 && line.find('\r') == std::string::npos && line.find('\n') == std::string::npos) {
        seen.Log.push_back(line);
      }
    }
    const RunOutcome& o = App->Outcome();
    seen.Reset = o.ResetSent();
    seen.Failed = o.Boot.Verdict == UploadVerdictAnswer::NoRxData || o.Main.Verdict == UploadVerdictAnswer::NoRxData;
    seen.Sent = int{o.Boot.WholeFileAccepted()} + int{o.Main.WholeFileAccepted()};
    // A run that ends after the boot stage has not asked for a start of the main code, as with
    // CommandModeAfterTheBootUpload; the boot stage's answer is then the last one.
    seen.Last = o.Main.StartCodeAsked ? o.Main.StartCode : o.Boot.StartCode;
    seen.Uploads = modem.Uploads().size();
    return seen;
  }
};

TEST_P(DebugModeChangesOnlyTheLog, SameStepsVerdictsAndOutcome) {
  GetParam().Arrange(Pack, ModemOptions);
  Devices.Pacing = true;
  const RunSeen plain = RunOnce({});
  const RunSeen debug = RunOnce({"/kx"});
  // The detection differs by the trailer dump and the debug line; the run itself must not.
  auto fromRun = [](const Lines& lines) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      // The prefix leaves out the result and the stage number, so it finds where the run begins
      // with a boot stage "(1)", without one "(2)", and after a failed check alike.
      if (lines[i].rfind("Flash data integrity check", 0) == 0) return Lines(lines.begin() + static_cast<std::ptrdiff_t>(i), lines.end());
    }
    return Lines{};
  };
  // Two empty lists would compare equal if neither run got as far as the integrity check. This
  // makes sure that there is something to compare.
  EXPECT_FALSE(fromRun(plain.Log).empty());
  EXPECT_EQ(fromRun(debug.Log), fromRun(plain.Log));
  EXPECT_EQ(debug.Reset, plain.Reset);
  EXPECT_EQ(debug.Failed, plain.Failed);
  EXPECT_EQ(debug.Sent, plain.Sent);
  EXPECT_EQ(debug.Last, plain.Last);
  EXPECT_EQ(debug.Uploads, plain.Uploads);
}

// FaultyUpload numbers the uploads from 1: in a run of two stages, 1 hits the boot code and 2 the
// main code. The cases that drop the boot archive also set BootUploads to 0, as their first upload
// is the main code.
INSTANTIATE_TEST_SUITE_P(
    Dialogues, DebugModeChangesOnlyTheLog,
    ::testing::Values(
        DialogueCase{"EarlyFailedVerdictAfterTheMainUpload",
                     [](PackOptions& p, VirtualModemOptions& m) {
                       p.Boot.reset();
                       m.BootUploads = 0;
                       m.Faults.FailVerdict = true;
                     }},
        DialogueCase{"EarlyFailedVerdictAfterTheBootUpload",
                     [](PackOptions&, VirtualModemOptions& m) {
                       m.Faults.FaultyUpload = 1;
                       m.Faults.FailVerdict = true;
                     }},
        DialogueCase{"PromptOnlyOnceAfterTheBootCommand",
                     [](PackOptions&, VirtualModemOptions& m) { m.Faults.NoPromptOnLoneReturn = true; }},
        DialogueCase{"MissingAfterTheBootUpload",
                     [](PackOptions&, VirtualModemOptions& m) {
                       m.Faults.FaultyUpload = 1;
                       m.Faults.CodeAfterUpload = ModemCode::Missing;
                     }},
        DialogueCase{"CorruptAfterTheMainUpload",
                     [](PackOptions&, VirtualModemOptions& m) {
                       m.Faults.FaultyUpload = 2;
                       m.Faults.CodeAfterUpload = ModemCode::Corrupt;
                     }},
        DialogueCase{"CommandModeAfterTheBootUpload",
                     [](PackOptions&, VirtualModemOptions& m) { m.Faults.CommandModeAfterUpload = true; }},
        DialogueCase{"LoaderGivesUpOnAHeldLine",
                     [](PackOptions& p, VirtualModemOptions& m) {
                       p.Boot.reset();
                       m.BootUploads = 0;
                       m.CtsHoldEvery = 5000;
                       m.CtsHoldMs = 3000;
                       m.RxTimeoutMs = 2000;
                     }}),
    [](const auto& info) { return std::string(info.param.Name); });

// The first appearance of the When line decides the moment, so "Flash file upload sent
// successfully.", which a full run logs twice, ends the program in the boot stage.
struct ExitCase {
  const char* Name;
  const char* When;  // the log line after which the user ends the program
  bool ViaMenu;      // "E&xit", else the close box
};

class EndingMidRun : public FlashRunTest, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(EndingMidRun, ClosesTheWindowAndReleasesThePort) {
  const ExitCase c = GetParam();
  VirtualModem& modem = AddModem(2);
  Start();
  Form().Memo1.ObserveLines([&](const std::string& line) {
    // The end is posted, not carried out inside the observer, so the call that adds the log line
    // returns before the window closes. The user's exit thus arrives as an event of its own while
    // the step is at work.
    if (line == c.When) Loop.Post([&] { c.ViaMenu ? Form().File1.Click() : Form().Close(); });
  });
  PressFlash();
  EXPECT_TRUE(Front.WindowClosed);
  EXPECT_TRUE(Loop.Closing());
  // Leaving in the middle of an upload or a wait must not be reported as a run-time error.
  EXPECT_TRUE(Front.ErrorBoxes.empty());
  EXPECT_FALSE(Form().Timer1.Enabled());
  EXPECT_FALSE(modem.ResetReceived());
  // Destroys the application before asking the device, so the check covers what its destruction
  // releases as well as what closing the window does.
  App.reset();
  EXPECT_FALSE(Devices.IsOpen(2));
}

INSTANTIATE_TEST_SUITE_P(Moments, EndingMidRun,
                         ::testing::Values(ExitCase{"ExitDuringTheBootUpload", "Programming FLASHROM on COM2.", true},
                                           ExitCase{"CloseBoxDuringTheCountryCheck", "Flash data integrity check passed..  (1)", false},
                                           ExitCase{"CloseBoxAfterTheBootUpload", "Flash file upload sent successfully.", false}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
