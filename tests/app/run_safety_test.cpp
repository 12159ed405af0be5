// The window never traps its user: a failing step shows one box and leaves the window ready for a
// new start, the searching popup never outlives the search, and closing mid-flash asks first.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/serial/serial_line_failure.h"
#include "tests/app/flash_run_fixture.h"
#include "ui/flash1.h"

namespace {

using Lines = std::vector<std::string>;

struct FailureCase {
  const char* Name;
  // Sets the fault up; runs before the program starts.
  std::function<void(FlashRunTest&, PackOptions&, VirtualModemOptions&)> Arrange;
  // Runs once detection has offered the modem; false: the fault hits during detection.
  bool Flash;
  // Runs after the detection, just before "&FLASH!" is clicked.
  std::function<void(FlashRunTest&)> BeforeFlash = nullptr;
  // Part of the box's text; anything when null.
  const char* BoxSays = nullptr;
};

class RunFailure : public FlashRunTest, public ::testing::WithParamInterface<FailureCase> {
 public:
  using FlashRunTest::Devices;
  using FlashRunTest::Dir;
  using FlashRunTest::BootHex;
  using FlashRunTest::MainHex;

  // A file size limit for this process, as a full disk: writes past it fail with their reason.
  void LimitFileSize(rlim_t bytes) {
    std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &SavedLimit);
    rlimit limit = SavedLimit;
    limit.rlim_cur = bytes;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    Limited = true;
  }

 protected:
  void TearDown() override {
    if (Limited) setrlimit(RLIMIT_FSIZE, &SavedLimit);
    FlashRunTest::TearDown();
  }

 private:
  rlimit SavedLimit{};
  bool Limited = false;
};

TEST_P(RunFailure, ShowsOneBoxThenLeavesTheWindowReadyToStartAgain) {
  const FailureCase& c = GetParam();
  c.Arrange(*this, Pack, ModemOptions);
  AddModem(2);
  Start();
  std::size_t linesAtBox = 0;
  if (c.Flash) {
    ASSERT_TRUE(Front.ErrorBoxes.empty()) << Front.ErrorBoxes.front();
    if (c.BeforeFlash) c.BeforeFlash(*this);
    Form().Button2.Click();
    RunToRest();
  }
  ASSERT_EQ(Front.ErrorBoxes.size(), 1u);
  if (c.BoxSays) {
    EXPECT_NE(Front.ErrorBoxes.front().find(c.BoxSays), std::string::npos) << Front.ErrorBoxes.front();
  }
  linesAtBox = Log().size();
  // Ten seconds on: no step runs again and no second box opens.
  Loop.RunFor(10000);
  EXPECT_EQ(Front.ErrorBoxes.size(), 1u);
  EXPECT_FALSE(Form().Timer1.Enabled());
  EXPECT_EQ(Ctx().Step, FlashStep::EndOfRun);
  EXPECT_EQ(Log().size(), linesAtBox);
  // As step 99 leaves the window: a new start and the way out are offered, nothing else.
  EXPECT_TRUE(Form().Button4.Enabled());
  EXPECT_TRUE(Form().Button1.Enabled());
  EXPECT_FALSE(Form().Button2.Enabled());
  EXPECT_FALSE(Form().Gauge1.Visible());
  EXPECT_FALSE(Form().Label9.Visible());
  EXPECT_FALSE(Front.PopupVisible);
  EXPECT_FALSE(Form().AskBeforeClosing);
  EXPECT_FALSE(Devices.IsOpen(2));
  EXPECT_FALSE(TempFilesLeft());
  EXPECT_TRUE(PrivateDirectoryEmpty());
  EXPECT_EQ(App->State(), RunState::Ended);
  EXPECT_FALSE(Front.WindowClosed);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, RunFailure,
    ::testing::Values(
        FailureCase{"PrivateDirectoryOpenToOthers",
                    [](FlashRunTest&, PackOptions&, VirtualModemOptions&) {
                      std::filesystem::permissions("private", std::filesystem::perms(0755));
                    },
                    false},
        FailureCase{"NoSuchLanguageColumn",
                    [](FlashRunTest&, PackOptions& pack, VirtualModemOptions&) { pack.Trailer.Language = 5; }, false},
        FailureCase{"LineDroppedDuringTheBootUpload",
                    [](FlashRunTest& t, PackOptions&, VirtualModemOptions& modem) {
                      modem.Faults.DropAfterBytes = 400 + static_cast<long long>(static_cast<RunFailure&>(t).BootHex.size()) / 2;
                    },
                    true},
        FailureCase{"LineDroppedDuringTheMainUpload",
                    [](FlashRunTest& t, PackOptions&, VirtualModemOptions& modem) {
                      auto& r = static_cast<RunFailure&>(t);
                      modem.Faults.DropAfterBytes = 800 + static_cast<long long>(r.BootHex.size() + r.MainHex.size() / 2);
                    },
                    true},
        // The boot stage's files fit; the main HEX file does not: a full disk halfway through.
        FailureCase{"MainHexFileCannotBeWrittenWhole", [](FlashRunTest&, PackOptions&, VirtualModemOptions&) {}, true,
                    [](FlashRunTest& t) {
                      auto& r = static_cast<RunFailure&>(t);
                      r.LimitFileSize(static_cast<rlim_t>(r.BootHex.size() + 4096));
                    },
                    "File too large"}),
    [](const auto& info) { return std::string(info.param.Name); });

struct QuietEndCase {
  const char* Name;
  std::function<void(VirtualModemOptions&)> Arrange;
  // The log line on which the modem's faults change, and how; none when empty.
  const char* FaultFrom;
  std::function<void(ModemFaults&)> Fault;
  const char* LastWords;  // the line before "Complete."
};

class RunEndingAtStep99 : public FlashRunTest, public ::testing::WithParamInterface<QuietEndCase> {};

// A run that ends without a box leaves its window open: the window must not keep a firmware file
// or the port until it is closed.
TEST_P(RunEndingAtStep99, LeavesTheWindowOpenWithNoFileAndNoPort) {
  const QuietEndCase& c = GetParam();
  if (c.Arrange) c.Arrange(ModemOptions);
  VirtualModem& modem = AddModem(2);
  Start();
  if (c.Fault) {
    Form().Memo1.ObserveLines([&](const std::string& line) {
      if (line == c.FaultFrom) c.Fault(modem.Options().Faults);
    });
  }
  PressFlash();
  ASSERT_TRUE(Front.ErrorBoxes.empty()) << Front.ErrorBoxes.front();
  ASSERT_EQ(Ctx().Step, FlashStep::EndOfRun);
  ASSERT_GE(Log().size(), 2u);
  EXPECT_EQ(Log()[Log().size() - 2], c.LastWords);
  EXPECT_EQ(Log().back(), "Complete.");
  EXPECT_FALSE(Front.WindowClosed);
  EXPECT_TRUE(PrivateDirectoryEmpty());
  EXPECT_FALSE(TempFilesLeft());
  EXPECT_FALSE(Devices.IsOpen(2));
  EXPECT_TRUE(Form().Button4.Enabled());
}

INSTANTIATE_TEST_SUITE_P(
    Ends, RunEndingAtStep99,
    ::testing::Values(
        QuietEndCase{"Flashed", nullptr, "", nullptr, "Resetting modem..."},
        QuietEndCase{"HexUploadRefused", [](VirtualModemOptions& m) { m.Faults.ErrorOn.insert("AT{A}"); }, "", nullptr,
                     "Modem does not support FLASH capability."},
        QuietEndCase{"BootLoaderRefusedInTheMainStage", nullptr, "Flash data integrity check passed..  (2)",
                     [](ModemFaults& f) { f.ErrorOn.insert("ATGBOOT5"); }, "Modem does not support FLASH capability."},
        QuietEndCase{"MainModelDiffers", nullptr, "Flash data integrity check passed..  (2)",
                     [](ModemFaults& f) { f.ErrorOn.insert("ATI0"); },
                     "This application does not work with this modem product code..  (2)"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(FlashRunTest, PortThatCannotBeOpenedForTheCountryCheckEndsTheRunAfterItsBox) {
  AddModem(2);
  Start();
  Devices.SetBusy(2, true);
  Form().Button2.Click();
  RunToRest();
  ASSERT_EQ(Front.ErrorBoxes.size(), 1u);
  Loop.RunFor(10000);
  EXPECT_EQ(Front.ErrorBoxes.size(), 1u);
  EXPECT_FALSE(Form().Timer1.Enabled());
  EXPECT_TRUE(Form().Button4.Enabled());
  EXPECT_TRUE(Form().Button1.Enabled());
  // Nothing after the box: the run stopped before the integrity check.
  EXPECT_EQ(Log().back(), "Press the FLASH! button to begin flashing the currently selected modem.");
  EXPECT_FALSE(Devices.IsOpen(2));
}

TEST_F(FlashRunTest, AfterALineDroppedMidUploadStartOverRevivesTheModem) {
  ModemOptions.Faults.DropAfterBytes = 400 + static_cast<long long>(BootHex.size()) / 2;
  VirtualModem& modem = AddModem(2);
  Start();
  PressFlash();
  ASSERT_EQ(Front.ErrorBoxes.size(), 1u);
  ASSERT_TRUE(Form().Button4.Enabled());
  Front.ErrorBoxes.clear();
  Form().Button4.Click();
  RunToRest();
  ASSERT_TRUE(App->AwaitingFlash()) << (Log().empty() ? "" : Log().back());
  PressFlash();
  EXPECT_TRUE(Front.ErrorBoxes.empty());
  EXPECT_EQ(Log().back(), "Complete.");
  EXPECT_TRUE(App->Outcome().ResetSent());
  EXPECT_TRUE(modem.ResetReceived());
}

struct LostLineCase {
  const char* Name;
  LineFailure Failure;
  bool DuringMain;  // else during the boot upload
  const char* Box;
};

class LostLine : public FlashRunTest, public ::testing::WithParamInterface<LostLineCase> {};

// The box names the port, the device and what happened to the line, as the serial backend put it;
// nothing of the steps that ran into the dead line afterwards.
TEST_P(LostLine, TheErrorBoxSaysWhatTheSerialLineSaid) {
  const LostLineCase& c = GetParam();
  ModemOptions.Faults.DropAfterBytes =
      c.DuringMain ? 800 + static_cast<long long>(BootHex.size() + MainHex.size() / 2)
                   : 400 + static_cast<long long>(BootHex.size()) / 2;
  Devices.SetPath(2, "/dev/ttyUSB0");
  Devices.SetDropReportedAs(2, c.Failure);
  AddModem(2);
  Start();
  PressFlash();
  ASSERT_EQ(Front.ErrorBoxes, (Lines{c.Box}));
  EXPECT_EQ(Log().back(), "Checking modem integrity...");
  EXPECT_EQ(App->Outcome().Boot.WholeFileAccepted(), c.DuringMain);
  EXPECT_FALSE(App->Outcome().Main.WholeFileAccepted());
}

INSTANTIATE_TEST_SUITE_P(
    Reasons, LostLine,
    ::testing::Values(
        LostLineCase{"HangUpDuringTheBootUpload", LineFailure::HangUp, false,
                     "COM2 (/dev/ttyUSB0): the device closed the line (hang-up)"},
        LostLineCase{"HangUpDuringTheMainUpload", LineFailure::HangUp, true,
                     "COM2 (/dev/ttyUSB0): the device closed the line (hang-up)"},
        LostLineCase{"UnpluggedDuringTheBootUpload", LineFailure::Unplugged, false,
                     "COM2 (/dev/ttyUSB0): the device was unplugged"},
        LostLineCase{"UnpluggedDuringTheMainUpload", LineFailure::Unplugged, true,
                     "COM2 (/dev/ttyUSB0): the device was unplugged"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(FlashRunTest, AClickOnFlashBetweenSteps5And20LeavesNoPopup) {
  AddModem(2);
  const std::string program = (Dir / "pelmora-flash-test").string();
  WritePackedUtility(program, Pack);
  App = std::make_unique<FlashApplication>(Loop, Devices, Front, program, std::vector<std::string>{});
  App->Show();
  // Step 5 has run: "&FLASH!" is live, the popup is still up, step 20 is one tick away.
  Loop.RunUntil([this] { return Ctx().Step == FlashStep::WaitForUser && Form().Timer1.Enabled(); });
  ASSERT_TRUE(Form().Button2.Enabled());
  ASSERT_TRUE(Front.PopupVisible);
  Form().Button2.Click();
  Loop.RunUntil([this] { return Ctx().Step != FlashStep::StartFlashRun; });
  EXPECT_FALSE(Front.PopupVisible);
  RunToRest();
  EXPECT_EQ(Log().back(), "Complete.");
  EXPECT_FALSE(Front.PopupVisible);
  EXPECT_EQ(Front.PopupsShown, 1);
}

struct CloseCase {
  const char* Name;
  const char* When;  // the log line after which the user asks to close
  bool Asks;         // a flash is in progress then
};

class ClosingMidRun : public FlashRunTest, public ::testing::WithParamInterface<CloseCase> {};

// Every way of closing, as the window's controls reach the form.
const std::vector<std::pair<const char*, std::function<void(TForm1&)>>> WaysToClose = {
    {"E&xit", [](TForm1& f) { f.File1.Click(); }},
    {"close box", [](TForm1& f) { f.RequestClose(); }},
    {"&Quit", [](TForm1& f) { f.Button1.Click(); }},
};

TEST_P(ClosingMidRun, AsksOnlyWhileAFlashIsOnAndNoLetsItGoOn) {
  const CloseCase c = GetParam();
  AddModem(2);
  Start();
  Front.AnswerYes = false;
  std::size_t tried = 0;
  Form().Memo1.ObserveLines([&](const std::string& line) {
    if (line != c.When || tried > 0) return;
    Loop.Post([&] {
      for (const auto& [name, close] : WaysToClose) {
        if (!Form().Closed()) close(Form());
        ++tried;
      }
    });
  });
  PressFlash();
  ASSERT_GT(tried, 0u);
  if (c.Asks) {
    // "&Quit" is disabled during most of a run; where it is not, it asks like the others.
    EXPECT_GE(Front.Questions.size(), 2u);
    for (const std::string& q : Front.Questions) EXPECT_EQ(q, TForm1::StopFlashQuestion);
    EXPECT_FALSE(Front.WindowClosed);
    EXPECT_EQ(Log().back(), "Complete.");
    EXPECT_TRUE(App->Outcome().ResetSent());
  } else {
    EXPECT_TRUE(Front.Questions.empty());
    EXPECT_TRUE(Front.WindowClosed);
    EXPECT_TRUE(PrivateDirectoryEmpty());
    EXPECT_FALSE(Devices.IsOpen(2));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Moments, ClosingMidRun,
    ::testing::Values(CloseCase{"BeforeTheFlashModeEntry", "Flash data integrity check passed..  (1)", false},
                      CloseCase{"AtTheBootFlashModeEntry", "Entering FLASH mode on COM2.", true},
                      CloseCase{"DuringTheBootUpload", "Programming FLASHROM on COM2.", true},
                      CloseCase{"AfterTheBootUpload", "Flash file upload sent successfully.", true},
                      CloseCase{"DuringTheMainStage", "Flash data integrity check passed..  (2)", true},
                      CloseCase{"AfterTheReset", "Complete.", false}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(FlashRunTest, YesToTheQuestionEndsTheRunCleanlyAndCloses) {
  VirtualModem& modem = AddModem(2);
  Start();
  Front.AnswerYes = true;
  Form().Memo1.ObserveLines([&](const std::string& line) {
    if (line == "Programming FLASHROM on COM2.") Loop.Post([&] { Form().File1.Click(); });
  });
  PressFlash();
  ASSERT_EQ(Front.Questions, (Lines{TForm1::StopFlashQuestion}));
  EXPECT_TRUE(Front.WindowClosed);
  EXPECT_TRUE(Front.ErrorBoxes.empty());
  EXPECT_FALSE(Form().Timer1.Enabled());
  EXPECT_FALSE(Devices.IsOpen(2));
  EXPECT_FALSE(TempFilesLeft());
  EXPECT_FALSE(modem.ResetReceived());
}

struct StopCase {
  const char* Name;
  const char* When;  // the log line after which "E&xit" is answered with Yes, while a pause runs
};

class StopInAPause : public FlashRunTest, public ::testing::WithParamInterface<StopCase> {};

// The step that was pausing when the user stopped the run ends there: nothing more reaches the
// modem, the port stays closed and the log says nothing more, however long the program lingers.
TEST_P(StopInAPause, EndsTheStepWithoutAnotherWordToTheModem) {
  VirtualModem& modem = AddModem(2);
  Start();
  Front.AnswerYes = true;
  std::size_t commandsAtStop = 0;
  std::size_t linesAtStop = 0;
  bool stopped = false;
  Form().Memo1.ObserveLines([&](const std::string& line) {
    if (line != GetParam().When || stopped) return;
    stopped = true;
    Loop.Post([&] {
      Form().File1.Click();
      commandsAtStop = modem.Commands().size();
      linesAtStop = Log().size();
    });
  });
  Form().Button2.Click();
  Loop.RunUntil([&] { return Front.WindowClosed; });
  ASSERT_TRUE(stopped);
  Loop.RunFor(30000);
  EXPECT_EQ(modem.Commands().size(), commandsAtStop) << modem.Commands().back();
  EXPECT_EQ(Log().size(), linesAtStop) << Log().back();
  EXPECT_FALSE(Devices.IsOpen(2));
  EXPECT_TRUE(PrivateDirectoryEmpty());
  ASSERT_TRUE(App->Outcome().StopRequested);
}

INSTANTIATE_TEST_SUITE_P(
    Pauses, StopInAPause,
    ::testing::Values(StopCase{"BootModelCheck", "Entering FLASH mode on COM2."},
                      StopCase{"BootVerdictPause", "Checking modem integrity..."},
                      StopCase{"MainFlashModeEntry", "Flash data integrity check passed..  (2)"},
                      StopCase{"Reset", "Resetting modem..."}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(FlashRunTest, ASecondCloseWhileTheQuestionIsUpAsksNoSecondTime) {
  AddModem(2);
  Start();
  Front.AnswerYes = false;
  Front.DuringQuestion = [&] { Form().RequestClose(); };
  bool asked = false;
  Form().Memo1.ObserveLines([&](const std::string& line) {
    if (line != "Programming FLASHROM on COM2." || asked) return;
    asked = true;
    Loop.Post([&] { Form().File1.Click(); });
  });
  PressFlash();
  EXPECT_EQ(Front.Questions.size(), 1u);
  EXPECT_EQ(Log().back(), "Complete.");
}

}  // namespace
