// The flash run's command steps against a virtual modem on COM2 (COM3 where the row matters).
#include "modem/flash_mode.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/modem/modem_rig.h"

namespace {

// Names the step a table row runs, so steps with different signatures can share one test body.
enum class Step { Enter, BootModel, MainModel, Programming, StartCode, Reset };

// Reduces each step's own result type to one bool.
bool RunStep(Step step, FlashSession& session) {
  switch (step) {
    case Step::Enter: return EnterFlashMode(session).Done;
    case Step::BootModel: return CheckBootModel(session);
    case Step::MainModel: return CheckMainModel(session);
    case Step::Programming: return StartHexProgramming(session);
    // Corrupt, missing and starting code count as answers from the boot loader. Command mode and
    // silence do not.
    case Step::StartCode: return BootLoaderAnswered(StartModemCode(session));
    case Step::Reset: return ResetModem(session).Done;
  }
  // Not reached for the enumerators above, which each return; it gives the function a value on
  // every path.
  return false;
}

// One step against one modem. Port may be 0 to stand for no selection, and an empty Commands list
// means that not a single byte may be sent.
struct FlashCase {
  const char* Name;
  Step Which;
  int Port;
  std::function<void(VirtualModemOptions&)> Modem;  // null: no device on the port
  std::function<void(ModemRig&)> Before;            // runs first; its log and commands are not checked
  bool Result;                                      // the step's result, or BootCodeAlive
  std::vector<std::string> Log;
  std::vector<std::string> Commands;                // what the modem received during the step
  bool PortOpen;
};

void PrintTo(const FlashCase& c, std::ostream* os) { *os << c.Name; }

class FlashStepTest : public ::testing::TestWithParam<FlashCase> {};

TEST_P(FlashStepTest, TalksToTheModemAndReportsIt) {
  const FlashCase& c = GetParam();
  ModemRig rig;
  rig.Ctx.SelectedPort = static_cast<std::uint8_t>(c.Port);
  // Where the run's first step left the port.
  rig.Port.SetComNumber(c.Port);
  // Both expected models start out equal. A row that needs another value sets it in Before, which
  // runs later and so overrides these.
  rig.Ctx.BootModel = "PS56K";
  rig.Ctx.MainModel = "PS56K";
  // Stays null when the row has no device, and the check of received commands is then skipped.
  VirtualModem* modem = nullptr;
  if (c.Modem) {
    VirtualModemOptions o;
    c.Modem(o);
    modem = &rig.AddModem(c.Port, o);
  }
  // Needs the modem attached already, because many rows use it to bring the modem into its boot
  // loader.
  if (c.Before) c.Before(rig);
  // The counts are taken after Before, so the log lines and commands of the preparation do not
  // show up in the comparison.
  const std::size_t logFrom = rig.Log().size();
  const std::size_t commandsFrom = modem ? modem->Commands().size() : 0;
  const std::size_t writtenFrom = rig.Devices.Written(c.Port).size();
  EXPECT_EQ(RunStep(c.Which, rig.Session), c.Result);
  // Compares raw bytes on the port, which also works for rows without a modem, where there is no
  // command list to look at.
  if (c.Commands.empty()) {
    EXPECT_EQ(rig.Devices.Written(c.Port).size(), writtenFrom) << "sent something";
  }
  EXPECT_EQ(rig.LogSince(logFrom), c.Log);
  if (modem) {
    const auto& all = modem->Commands();
    EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(commandsFrom), all.end()),
              c.Commands);
  }
  EXPECT_EQ(rig.Port.Open(), c.PortOpen);
}

void Corrupt(VirtualModemOptions& o) { o.Start = ModemStart::CodeCorrupt; }
// Changes no option, but is not null, so the row still gets a modem with default settings.
void Intact(VirtualModemOptions&) {}
// A failed ASSERT leaves only this helper, not the calling test. The row then carries on and fails
// in its own checks too.
void IntoBootLoader(ModemRig& r) { ASSERT_TRUE(EnterFlashMode(r.Session).Done); }

const std::vector<std::string> AtiZero{"ATI0"};

// A failed step does not always close the port: refused entry and refused programming do, while a
// wrong model or an unanswered "ATGM" leaves it open. An error and silence give the same message
// after "ATGBOOT5" but different ones after "AT{A}". The model comparison ignores case, so "ps56k"
// passes for "PS56K". Reset reports true even when the port cannot be opened, with the failure
// visible only in the log and in its caught text.
INSTANTIATE_TEST_SUITE_P(
    Steps, FlashStepTest,
    ::testing::Values(
        FlashCase{"EnterFromCommandMode", Step::Enter, 2, Intact, nullptr, true,
                  {"Entering FLASH mode on COM2."}, {"ATGBOOT5"}, true},
        FlashCase{"EnterWithDamagedCodeSendsNothing", Step::Enter, 2, Corrupt,
                  [](ModemRig& r) { r.Ctx.Ports(2).CodeDamaged = true; }, true, {"Entering FLASH mode on COM2."},
                  {}, true},
        FlashCase{"EnterRefusedWithError", Step::Enter, 2,
                  [](VirtualModemOptions& o) { o.Faults.ErrorOn = {"ATGBOOT5"}; }, nullptr, false,
                  {"Modem does not support FLASH capability."}, {"ATGBOOT5"}, false},
        FlashCase{"EnterUnanswered", Step::Enter, 2,
                  [](VirtualModemOptions& o) { o.Faults.SilentOn = {"ATGBOOT5"}; }, nullptr, false,
                  {"Modem does not support FLASH capability."}, {"ATGBOOT5"}, false},
        FlashCase{"EnterOnAPortThatCannotBeOpened", Step::Enter, 2, nullptr, nullptr, false,
                  {"Could not open COM port -- aborting."}, {}, false},
        FlashCase{"EnterWithoutASelectedPort", Step::Enter, 0, nullptr, nullptr, false,
                  {"Could not open COM port -- aborting."}, {}, false},
        FlashCase{"BootModelInOtherCase", Step::BootModel, 2,
                  [](VirtualModemOptions& o) { o.BootModel = "ps56k"; }, IntoBootLoader, true,
                  {"Modem needs flash update #1..  (1)"}, AtiZero, true},
        FlashCase{"BootModelWrong", Step::BootModel, 2, [](VirtualModemOptions& o) { o.BootModel = "XT288"; },
                  IntoBootLoader, false, {"This application does not work with this modem product code..  (1)"},
                  AtiZero, true},
        FlashCase{"BootModelError", Step::BootModel, 2,
                  [](VirtualModemOptions& o) { o.Faults.ErrorOn = {"ATI0"}; }, IntoBootLoader, false,
                  {"This application does not work with this modem product code..  (1)"}, AtiZero, true},
        FlashCase{"MainModelUsesTheFirstUpdateMessage", Step::MainModel, 2, Intact, IntoBootLoader, true,
                  {"Modem needs flash update #1..  (2)"}, AtiZero, true},
        FlashCase{"EmptyMainModelNeverMatches", Step::MainModel, 2, Intact,
                  [](ModemRig& r) {
                    IntoBootLoader(r);
                    // Cleared after entry, just before the step. The modem is still asked, and its
                    // answer is refused because an empty expected model matches nothing.
                    r.Ctx.MainModel = "";
                  },
                  false, {"This application does not work with this modem product code..  (2)"}, AtiZero, true},
        FlashCase{"IgnoreModelAsksNothing", Step::MainModel, 2, [](VirtualModemOptions& o) { o.BootModel = "XT288"; },
                  [](ModemRig& r) {
                    IntoBootLoader(r);
                    // The modem would report XT288, which fails the comparison. With the flag set
                    // the step succeeds without a command or a log line.
                    r.Ctx.Trailer.IgnoreModel = true;
                  },
                  true, {}, {}, true},
        FlashCase{"IgnoreModelForBootToo", Step::BootModel, 2, Intact,
                  [](ModemRig& r) {
                    IntoBootLoader(r);
                    // The flag covers both model checks, not just the main one.
                    r.Ctx.Trailer.IgnoreModel = true;
                  },
                  true, {}, {}, true},
        FlashCase{"ProgrammingReady", Step::Programming, 2, Intact, IntoBootLoader, true,
                  {"Programming FLASHROM on COM2."}, {"AT{A}"}, true},
        FlashCase{"ProgrammingRefused", Step::Programming, 2,
                  [](VirtualModemOptions& o) { o.Faults.ErrorOn = {"AT{A}"}; }, IntoBootLoader, false,
                  {"Modem does not support FLASH capability."}, {"AT{A}"}, false},
        FlashCase{"ProgrammingUnanswered", Step::Programming, 3,
                  [](VirtualModemOptions& o) { o.Faults.SilentOn = {"AT{A}"}; }, IntoBootLoader, false,
                  {"Modem not responding -- aborting."}, {"AT{A}"}, false},
        FlashCase{"StartCodeCorrupt", Step::StartCode, 2, Corrupt, nullptr, true, {"Modem code is corrupt."},
                  {"ATGM"}, true},
        FlashCase{"StartCodeMissingCountsAsAnAnswer", Step::StartCode, 2,
                  [](VirtualModemOptions& o) { o.Start = ModemStart::CodeMissing; }, nullptr, true,
                  {"Modem code is missing on COM"}, {"ATGM"}, true},
        FlashCase{"StartCodeInCommandMode", Step::StartCode, 2, Intact, nullptr, false,
                  {"Modem is in command mode..."}, {"ATGM"}, true},
        FlashCase{"StartCodeStarting", Step::StartCode, 2, Intact, IntoBootLoader, true,
                  {"Modem responded correctly -- starting modem code."}, {"ATGM"}, true},
        FlashCase{"StartCodeUnanswered", Step::StartCode, 2,
                  [](VirtualModemOptions& o) { o.Faults.SilentOn = {"ATGM"}; }, nullptr, false,
                  {"Modem is not responding..."}, {"ATGM"}, true},
        FlashCase{"ResetRewritesTheTemplates", Step::Reset, 2, Intact, nullptr, true, {},
                  {"AT&F1S0=0&W&F2S0=0&W1YZ"}, true},
        FlashCase{"ResetOnAPortThatCannotBeOpened", Step::Reset, 2, nullptr, nullptr, true,
                  {"Could not open COM port -- aborting."}, {}, false}),
    [](const auto& info) { return std::string(info.param.Name); });

// Silence at this stage means that the modem found earlier is gone, so its row changes from found
// to not found.
TEST(StartHexProgramming, SilenceMarksTheSelectedRow) {
  ModemRig rig;
  VirtualModemOptions o;
  o.Faults.SilentOn = {"AT{A}"};
  rig.AddModem(3, o);
  rig.Ctx.SelectedPort = 3;
  rig.Window.SetRowText(3, std::string(Product) + " modem found.");
  // A second row with its own text shows that only the selected port's row is rewritten.
  rig.Window.SetRowText(2, "kept");
  ASSERT_TRUE(EnterFlashMode(rig.Session).Done);
  EXPECT_FALSE(StartHexProgramming(rig.Session));
  EXPECT_EQ(rig.Window.Text(3), "No modem found.");
  EXPECT_EQ(rig.Window.Text(2), "kept");
}

// At 55 ms a tick, 100 ticks last more than 5500 and at most 5555 ms. An answer after 5000 ms is
// in time and one after 6000 ms is not.
TEST(EnterFlashMode, WaitsOneHundredTicksForTheBootPrompt) {
  ModemRig rig;
  VirtualModemOptions o;
  o.Faults.LateOn = {{"ATGBOOT5", 5000}};
  rig.AddModem(2, o);
  rig.Ctx.SelectedPort = 2;
  EXPECT_TRUE(EnterFlashMode(rig.Session).Done);
  // Changes the modem already attached, so the two attempts differ only in the delay and in what
  // the first one left behind.
  rig.Modems[2]->Options().Faults.LateOn = {{"ATGBOOT5", 6000}};
  rig.Port.SetOpen(false);
  EXPECT_FALSE(EnterFlashMode(rig.Session).Done);
}

// Checked on the raw bytes because the modem's command list shows only "ATGBOOT5"; the second
// return appears nowhere else.
TEST(EnterFlashMode, FollowsTheBootCommandWithALoneReturn) {
  ModemRig rig;
  rig.AddModem(2);
  rig.Ctx.SelectedPort = 2;
  ASSERT_TRUE(EnterFlashMode(rig.Session).Done);
  EXPECT_EQ(rig.Devices.Written(2), "ATGBOOT5\r\r");
}

TEST(StartModemCode, GivesTheStartingCodeTimeBeforeGoingOn) {
  ModemRig rig;
  rig.AddModem(2);
  rig.Ctx.SelectedPort = 2;
  ASSERT_TRUE(EnterFlashMode(rig.Session).Done);
  const std::int64_t start = rig.Loop.NowMs();
  ASSERT_EQ(StartModemCode(rig.Session), StartCodeAnswer::Starting);
  // 1000 ms before "ATGM", the answer, then 800 ms for the code to come up.
  EXPECT_GE(rig.Loop.NowMs() - start, 1000 + 800);
}

// Both ends are checked: the modem got its reset command, and the device is still open after the
// step.
TEST(ResetModem, KeepsThePortOpenForTheFinalStep) {
  ModemRig rig;
  VirtualModem& modem = rig.AddModem(2);
  rig.Ctx.SelectedPort = 2;
  rig.Port.SetComNumber(2);
  rig.Port.SetOpen(true);
  ResetModem(rig.Session);
  EXPECT_TRUE(modem.ResetReceived());
  EXPECT_TRUE(rig.Devices.IsOpen(2));
}

// The two steps treat the same failure differently. Entry reports Done as false, reset reports it
// as true, and both hand back the caught text.
TEST(GuardedSteps, KeepTheTextOfWhatTheyCaught) {
  ModemRig rig;
  rig.AddModem(2);
  rig.Ctx.SelectedPort = 3;  // nothing there: opening fails
  const GuardedOutcome entry = EnterFlashMode(rig.Session);
  EXPECT_FALSE(entry.Done);
  EXPECT_FALSE(entry.CaughtError.empty());
  rig.Port.SetComNumber(3);
  const GuardedOutcome reset = ResetModem(rig.Session);
  EXPECT_TRUE(reset.Done);
  EXPECT_EQ(reset.CaughtError, entry.CaughtError);
  // Two equal lines, one from each step.
  EXPECT_EQ(rig.Log(), (std::vector<std::string>(2, "Could not open COM port -- aborting.")));

  // The same session now succeeds. The empty texts show that an earlier error is not carried over
  // into a later outcome.
  rig.Ctx.SelectedPort = 2;
  rig.Port.SetOpen(false);
  EXPECT_EQ(EnterFlashMode(rig.Session).CaughtError, "");
  EXPECT_EQ(ResetModem(rig.Session).CaughtError, "");
}

}  // namespace
