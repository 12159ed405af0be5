// The sleep guard over whole runs on the virtual clock: every word the modem hears from the flash
// run comes while the machine is kept awake, and the lock goes however the run ends.
#include "frontends/sleep_guard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/app/flash_run_fixture.h"

namespace {

// What the inhibitor was asked, kept outside it: the guard owns the inhibitor.
struct LockTally {
  int Holds = 0;
  int Releases = 0;
  bool Held = false;
  std::optional<std::string> Refusal;  // every Hold fails with this reason when set
};

class TallyInhibitor final : public SleepInhibitor {
 public:
  explicit TallyInhibitor(LockTally& tally) : Tally(tally) {}
  bool Hold(std::string& why) override {
    ++Tally.Holds;
    if (Tally.Refusal) {
      why = *Tally.Refusal;
      return false;
    }
    Tally.Held = true;
    return true;
  }
  void Release() override {
    ++Tally.Releases;
    Tally.Held = false;
  }

 private:
  LockTally& Tally;
};

class SleepGuardTest : public FlashRunTest {
 protected:
  void TearDown() override {
    Guard.reset();
    FlashRunTest::TearDown();
  }

  // As Start(), with the guard following the run from its very beginning.
  void StartGuarded(std::vector<std::string> args = {}) {
    const std::string program = (Dir / "pelmora-flash-test").string();
    WritePackedUtility(program, Pack);
    App = std::make_unique<FlashApplication>(Loop, Devices, Front, program, std::move(args));
    Guard = std::make_unique<SleepGuard>(*App, std::make_unique<TallyInhibitor>(Tally));
    App->Show();
    RunToRest();
  }

  // Notes, for every command the modem receives, whether the machine was kept awake then.
  void WatchModem(VirtualModem& modem) {
    modem.OnCommand = [this](const std::string& command) { Heard.push_back({command, Tally.Held}); };
  }

  std::vector<std::string> CommandsHeard(bool held) const {
    std::vector<std::string> commands;
    for (const auto& heard : Heard) {
      if (heard.Held == held) commands.push_back(heard.Command);
    }
    return commands;
  }

  std::vector<std::string> LinesStartingWith(const std::string& prefix) {
    std::vector<std::string> lines;
    for (const auto& line : Log()) {
      if (line.rfind(prefix, 0) == 0) lines.push_back(line);
    }
    return lines;
  }

  struct Heard {
    std::string Command;
    bool Held;
  };
  LockTally Tally;
  std::vector<Heard> Heard;
  std::unique_ptr<SleepGuard> Guard;
};

struct EndingCase {
  const char* Name;
  std::function<void(PackOptions&, VirtualModemOptions&)> Setup;
  // The log line after which the user asks to close the window (and says yes to stopping).
  const char* CloseAfter = nullptr;
  // The run closes the window itself and the program ends: the lock goes with the guard.
  bool EndsWithTheProgram = false;
};

void PrintTo(const EndingCase& c, std::ostream* os) { *os << c.Name; }

class SleepGuardEnding : public SleepGuardTest, public ::testing::WithParamInterface<EndingCase> {};

TEST_P(SleepGuardEnding, HoldsThroughTheFlashAndLetsGoWhenTheRunEnds) {
  const EndingCase& c = GetParam();
  c.Setup(Pack, ModemOptions);
  VirtualModem& modem = AddModem(2);
  WatchModem(modem);
  StartGuarded();
  ASSERT_TRUE(App->AwaitingFlash());
  EXPECT_EQ(Tally.Holds, 0);
  const std::size_t probeCommands = Heard.size();
  ASSERT_GT(probeCommands, 0u);
  if (c.CloseAfter != nullptr) {
    Form().Memo1.ObserveLines([&](const std::string& line) {
      if (line == c.CloseAfter) Loop.Post([&] { Form().RequestClose(); });
    });
  }
  PressFlash();

  ASSERT_GT(Heard.size(), probeCommands) << "the flash run said nothing to the modem";
  for (std::size_t n = 0; n < Heard.size(); ++n) {
    EXPECT_EQ(Heard[n].Held, n >= probeCommands) << Heard[n].Command;
  }
  EXPECT_EQ(Tally.Holds, 1);
  if (!c.EndsWithTheProgram) {
    EXPECT_EQ(App->State(), RunState::Ended);
    EXPECT_FALSE(Tally.Held);
    EXPECT_EQ(Tally.Releases, 1);
  }
  Guard.reset();
  EXPECT_FALSE(Tally.Held);
  EXPECT_EQ(Tally.Releases, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Endings, SleepGuardEnding,
    ::testing::Values(
        EndingCase{"Flashed", [](PackOptions&, VirtualModemOptions&) {}},
        EndingCase{"BootCodeDeadAfterTheUpload",
                   [](PackOptions&, VirtualModemOptions& m) { m.Faults.CommandModeAfterUpload = true; }},
        EndingCase{"LineDroppedDuringTheUpload",
                   [](PackOptions&, VirtualModemOptions& m) { m.Faults.DropAfterBytes = 900; }},
        EndingCase{"MainModelRefused", [](PackOptions&, VirtualModemOptions& m) { m.MainModel = "OTHER"; }},
        EndingCase{"StoppedByTheUserDuringTheBootUpload", [](PackOptions&, VirtualModemOptions&) {},
                   "Programming FLASHROM on COM2."},
        EndingCase{"CountryRefused",
                   [](PackOptions& p, VirtualModemOptions& m) {
                     p.Trailer.Countries = {};
                     p.Trailer.Countries[5] = true;
                     m.CountryCode = 22;
                   },
                   nullptr, true}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(SleepGuardTest, ASearchThatFindsNoModemNeverHolds) {
  StartGuarded();
  EXPECT_EQ(App->State(), RunState::Ended);
  EXPECT_EQ(Tally.Holds, 0);
}

TEST_F(SleepGuardTest, EachFlashAfterStartOverTakesALockOfItsOwn) {
  VirtualModem& modem = AddModem(2);
  StartGuarded();
  PressFlash();
  ASSERT_EQ(Log().back(), "Complete.");
  const std::size_t firstUploads = modem.Uploads().size();
  Form().Button4.Click();
  RunToRest();
  EXPECT_EQ(Tally.Holds, 1);
  PressFlash();
  ASSERT_EQ(Log().back(), "Complete.");
  EXPECT_GT(modem.Uploads().size(), firstUploads);
  EXPECT_EQ(Tally.Holds, 2);
  EXPECT_EQ(Tally.Releases, 2);
  EXPECT_FALSE(Tally.Held);
}

// The end of the program in the middle of a flash (a signal): the guard goes first, the lock
// with it, and the run's later state changes find nothing of it.
TEST_F(SleepGuardTest, TheLockGoesWithTheGuardMidFlash) {
  VirtualModem& modem = AddModem(2);
  StartGuarded();
  Form().Memo1.ObserveLines([&](const std::string& line) {
    if (line == "Programming FLASHROM on COM2.") Guard.reset();
  });
  PressFlash();
  EXPECT_FALSE(Tally.Held);
  EXPECT_EQ(Tally.Holds, 1);
  EXPECT_EQ(Tally.Releases, 1);
  EXPECT_EQ(modem.Uploads().size(), 2u);
  EXPECT_EQ(App->State(), RunState::Ended);
}

// A machine that cannot be kept awake changes nothing of the run: the front end is told why, and
// the event log, debug mode's too, holds none of it.
class SleepGuardRefused : public SleepGuardTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SleepGuardRefused, TheFlashGoesOnAndTheLogSaysNothingOfIt) {
  const bool debug = GetParam();
  Tally.Refusal = "no logind on the system bus";
  VirtualModem& modem = AddModem(2);
  StartGuarded(debug ? std::vector<std::string>{"/kx"} : std::vector<std::string>{});
  std::vector<std::string> told;
  Guard->OnNoInhibitor = [&told](const std::string& why) { told.push_back(why); };
  PressFlash();
  EXPECT_EQ(Log().back(), "Complete.");
  ASSERT_EQ(modem.Uploads().size(), 2u);
  EXPECT_EQ(modem.Uploads()[0].Text, BootHex);
  EXPECT_EQ(modem.Uploads()[1].Text, MainHex);
  EXPECT_TRUE(modem.ResetReceived());
  EXPECT_TRUE(Front.ErrorBoxes.empty());
  EXPECT_EQ(Tally.Holds, 1);
  EXPECT_EQ(Tally.Releases, 0);
  EXPECT_EQ(told, std::vector<std::string>{"No sleep inhibitor: no logind on the system bus."});
  EXPECT_EQ(LinesStartingWith("No sleep inhibitor"), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(DebugMode, SleepGuardRefused, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "Debug" : "Plain"); });

}  // namespace
