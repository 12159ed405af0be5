// A program without firmware of its own: the window offers to open a firmware file, and the run
// goes on with the chosen file's payload; cancelling leaves the window idle, ready to offer again.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/app/flash_run_fixture.h"
#include "ui/flash1.h"

namespace {

// Sets up two files for the tests: Bare, which carries no payload, and Utility, a complete packed
// one that the front end can hand over as the user's choice.
class FirmwareOfferTest : public FlashRunTest {
 protected:
  void SetUp() override {
    // Must run first: it creates Dir and fills Pack, which the lines below use.
    FlashRunTest::SetUp();
    Bare = (Dir / "pelmora-flash").string();
    // At 4096 bytes the file is longer than the 193-byte trailer, so there is a full trailer's
    // worth of bytes to read, just no valid one. The temporary stream closes at the end of the
    // statement, before the program opens the file.
    std::ofstream(Bare, std::ios::binary) << std::string(4096, '\x7F');
    Utility = (Dir / "utility").string();
    WritePackedUtility(Utility, Pack);
    Front.OfferFirmware = true;
  }

  // Starts the bare program; runs until it rests.
  void StartBare() {
    // The empty argument list means no firmware file is named at the start, so the payload can
    // come only from the offer.
    App = std::make_unique<FlashApplication>(Loop, Devices, Front, Bare, std::vector<std::string>{});
    App->Show();
    RunToRest();
  }

  // RunToRest also returns on an error box or a closed window, so both are ruled out here along
  // with the step and the stopped timer. Start Over (Button4) must stay usable while flashing
  // (Button2) is not.
  void ExpectIdle() {
    EXPECT_EQ(Ctx().Step, FlashStep::EndOfRun);
    EXPECT_FALSE(Form().Timer1.Enabled());
    EXPECT_TRUE(Form().Button4.Enabled());
    EXPECT_TRUE(Form().Button1.Enabled());
    EXPECT_FALSE(Form().Button2.Enabled());
    EXPECT_FALSE(Front.PopupVisible);
    EXPECT_FALSE(Front.WindowClosed);
    EXPECT_TRUE(Front.ErrorBoxes.empty());
    EXPECT_TRUE(Log().empty());
  }

  std::string Bare;
  std::string Utility;
};

// Compared as a whole, so any rewording of the program's message has to be repeated here.
const char* const OwnText =
    "This copy of pelmora-flash carries no firmware (or its firmware is damaged or cut short). Use a flash "
    "utility built for your modem, or give one with --firmware FILE.";

TEST_F(FirmwareOfferTest, TheChosenUtilityIsFlashedAsIfItWereTheProgramsOwn) {
  VirtualModem& modem = AddModem(2);
  Front.FirmwareAnswers = {Utility};
  StartBare();
  ASSERT_EQ(Front.FirmwareOffers, (std::vector<std::string>{OwnText}));
  ASSERT_TRUE(App->AwaitingFlash()) << (Log().empty() ? "" : Log().back());
  EXPECT_EQ(Log().front(), std::string(Product) + " flash utility initialized...");
  PressFlash();
  EXPECT_EQ(Log().back(), "Complete.");
  EXPECT_TRUE(modem.ResetReceived());
  // An ASSERT, because the next lines index both uploads; the boot code has to arrive before the
  // main code.
  ASSERT_EQ(modem.Uploads().size(), 2u);
  EXPECT_EQ(modem.Uploads()[0].Text, BootHex);
  EXPECT_EQ(modem.Uploads()[1].Text, MainHex);
  EXPECT_TRUE(PrivateDirectoryEmpty());
  // "&Start Over" reads the chosen file again without asking.
  Form().Button4.Click();
  RunToRest();
  EXPECT_TRUE(App->AwaitingFlash());
  // The list of offers grows over the whole test, so a count still at 1 shows that the restart
  // didn't ask.
  EXPECT_EQ(Front.FirmwareOffers.size(), 1u);
}

TEST_F(FirmwareOfferTest, CancelLeavesTheWindowIdleAndStartOverOffersAgain) {
  VirtualModem& modem = AddModem(2);
  Front.FirmwareAnswers = {""};
  StartBare();
  ASSERT_EQ(Front.FirmwareOffers.size(), 1u);
  ExpectIdle();
  EXPECT_TRUE(modem.Commands().empty());
  // The progress area says why the window is empty and how to open a file; the log says nothing.
  EXPECT_TRUE(Form().Label11.Visible());
  EXPECT_EQ(Form().Label11.Caption(), TForm1::NoFirmwareStatus);
  EXPECT_FALSE(Form().Gauge1.Visible());
  // Idle means idle: nothing runs behind the window.
  Loop.RunFor(10000);
  ExpectIdle();
  EXPECT_TRUE(modem.Commands().empty());

  Front.FirmwareAnswers = {Utility};
  Form().Button4.Click();
  RunToRest();
  EXPECT_EQ(Front.FirmwareOffers, (std::vector<std::string>{OwnText, OwnText}));
  EXPECT_TRUE(App->AwaitingFlash());
  EXPECT_FALSE(Form().Label11.Visible());
}

TEST_F(FirmwareOfferTest, AChosenFileWithoutFirmwareIsNamedAndAnotherOffered) {
  AddModem(2);
  const std::string cut = (Dir / "cut").string();
  {
    std::ifstream in(Utility, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The trailer is the last 193 bytes, so losing a single byte shifts all of it and is enough to
    // spoil the file.
    bytes.pop_back();
    std::ofstream(cut, std::ios::binary) << bytes;
  }
  // Answers are used in order, and each refused file shapes the next offer: offer 0 has the
  // general text, offer 1 names the cut file, offer 2 the missing one.
  Front.FirmwareAnswers = {cut, (Dir / "no-such-file").string(), Utility};
  StartBare();
  ASSERT_EQ(Front.FirmwareOffers.size(), 3u);
  // Searching backwards from position 0 can match only at the start, so this checks the prefix and
  // leaves the rest of the wording free.
  EXPECT_EQ(Front.FirmwareOffers[1].rfind(cut + " carries no firmware", 0), 0u) << Front.FirmwareOffers[1];
  EXPECT_EQ(Front.FirmwareOffers[2].rfind((Dir / "no-such-file").string() + " carries no firmware", 0), 0u);
  EXPECT_TRUE(App->AwaitingFlash());
  EXPECT_TRUE(Front.ErrorBoxes.empty());
}

// A front end that cannot ask (headless) keeps the stop with its message.
TEST_F(FirmwareOfferTest, WithoutAnOfferTheNoFirmwareStopStands) {
  // A modem is attached so that its empty command list proves the program stopped before probing
  // the port.
  VirtualModem& modem = AddModem(2);
  Front.OfferFirmware = false;
  StartBare();
  ASSERT_EQ(Front.ErrorBoxes, (std::vector<std::string>{OwnText}));
  EXPECT_TRUE(modem.Commands().empty());
}

}  // namespace
