// The main window's model: start states, the check-box group, the button handlers.
#include <gtest/gtest.h>

#include "platform/exceptions.h"
#include "platform/loop/sim_event_loop.h"
#include "platform/serial/sim_serial.h"
#include "tests/support/fake_front_end.h"
#include "messages/languages.h"
#include "messages/own_text.h"
#include "ui/about1.h"
#include "ui/flash1.h"
#include "ui/plswait.h"

namespace {

// Exercises the main window's model with no real window: a TForm1 on a simulated loop, simulated
// serial devices and a fake front end that notes what it was asked to show. A test typically puts
// a step into Ctx and sets some controls, calls a click or a handler, then reads the controls, Ctx
// or the front end back. Form works on the test's own Ctx, so a step written there is the one its
// rules see. The members are built in the order they stand, and Form is given the others, so it
// has to stay last.
struct FormFixture : ::testing::Test {
  SimEventLoop Loop;
  SimSerialDeviceFactory Devices{Loop};
  FakeFrontEnd Front{Loop};
  FlashContext Ctx;
  TForm1 Form{Ctx, Loop, Devices, Front};

  // Gives the numbers of the ticked boxes in rising order, so a test can compare the whole group
  // at once: boxes 1 and 3 ticked would give {1, 3}.
  std::vector<int> CheckedBoxes() {
    std::vector<int> checked;
    for (int n = 1; n <= 4; ++n) {
      if (Form.CheckBoxOf(n).Checked()) checked.push_back(n);
    }
    return checked;
  }
};

// The loop is not run here, so the 200 ms timer has not ticked yet and these are the values that
// building the form leaves.
TEST_F(FormFixture, StartsAsTheFormDefinesIt) {
  EXPECT_TRUE(Form.Button1.Enabled());
  EXPECT_EQ(Form.Button1.Caption(), "&Quit");
  EXPECT_TRUE(Form.Button1.IsCancel);
  EXPECT_FALSE(Form.Button2.Enabled());
  EXPECT_EQ(Form.Button2.Caption(), "&FLASH!");
  EXPECT_TRUE(Form.Button2.Font.Bold);
  EXPECT_FALSE(Form.Button4.Enabled());
  EXPECT_EQ(Form.Button4.Caption(), "&Start Over");
  for (int n = 1; n <= 4; ++n) {
    EXPECT_FALSE(Form.CheckBoxOf(n).Enabled()) << n;
    EXPECT_FALSE(Form.CheckBoxOf(n).Checked()) << n;
    EXPECT_FALSE(Form.EditOf(n).Enabled()) << n;
    EXPECT_EQ(Form.EditOf(n).Text(), "") << n;
  }
  EXPECT_FALSE(Form.Label9.Visible());
  EXPECT_FALSE(Form.Gauge1.Visible());
  EXPECT_EQ(Form.Gauge1.Progress(), 0);
  EXPECT_TRUE(Form.Memo1.Lines().empty());
  EXPECT_TRUE(Form.Timer1.Enabled());
  EXPECT_EQ(Form.Timer1.Interval(), 200);
  EXPECT_EQ(Form.Label6.Caption(), "Modem Type Installed");
  EXPECT_EQ(Form.File1.Caption(), "E&xit");
  EXPECT_EQ(Form.About1.Caption(), "&About");
  EXPECT_EQ(std::string(TForm1::WindowCaption), "Pelmora 56K Strata Modem Upgrade Program  ");
}

// Rows count from 1, in the form as in the context; 0 and 5 are the nearest values outside either
// end.
TEST_F(FormFixture, RowsOutsideOneToFourAreRangeErrors) {
  EXPECT_THROW(Form.EditOf(0), ERangeError);
  EXPECT_THROW(Form.CheckBoxOf(5), ERangeError);
  EXPECT_THROW(Ctx.Ports(0), ERangeError);
  EXPECT_THROW(Ctx.Ports(5), ERangeError);
}

// Unlike radio buttons, the group may be empty: clicking 1, then 3, then 3 again leaves {1}, {3}
// and nothing ticked, and FLASH! goes off with the last tick.
TEST_F(FormFixture, CheckBoxesActAsAGroupOfAtMostOne) {
  Ctx.Step = FlashStep::WaitForUser;
  for (int n = 1; n <= 4; ++n) Form.CheckBoxOf(n).SetEnabled(true);
  Form.CheckBox1.Click();
  EXPECT_EQ(CheckedBoxes(), std::vector<int>{1});
  EXPECT_TRUE(Form.Button2.Enabled());
  Form.CheckBox3.Click();
  EXPECT_EQ(CheckedBoxes(), std::vector<int>{3});
  EXPECT_TRUE(Form.Button2.Enabled());
  Form.CheckBox3.Click();
  EXPECT_TRUE(CheckedBoxes().empty());
  EXPECT_FALSE(Form.Button2.Enabled());
}

TEST_F(FormFixture, CheckingFromTheProgramRunsTheGroupRuleEvenWhenDisabled) {
  // The probes tick disabled boxes; the later port wins and FLASH! stays off during detection.
  Ctx.Step = FlashStep::ProbeCom2;
  Form.CheckBox1.SetChecked(true);
  Ctx.Step = FlashStep::ProbeCom4;
  Form.CheckBox3.SetChecked(true);
  EXPECT_EQ(CheckedBoxes(), std::vector<int>{3});
  EXPECT_FALSE(Form.Button2.Enabled());
}

struct StepCase {
  std::uint16_t Step;
  bool Checked;
  bool FlashEnabled;
};

// FormFixture already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class UpdateFlashButtonTest : public FormFixture, public ::testing::WithParamInterface<StepCase> {};

TEST_P(UpdateFlashButtonTest, FollowsTheStepAndTheTick) {
  const StepCase c = GetParam();
  // The tick is made during a probe step and the step under test is set afterwards, so the
  // button's final state comes from the explicit UpdateFlashButton call and not from the tick's
  // own handling.
  Ctx.Step = FlashStep::ProbeCom1;
  Form.CheckBox2.SetChecked(c.Checked);
  Ctx.Step = FlashStep{c.Step};
  Form.UpdateFlashButton();
  EXPECT_EQ(Form.Button2.Enabled(), c.FlashEnabled);
}

// The limit lies between 4 and 5: with a tick the button is off at 4 and on at 5, and without one
// it is off even at 20.
INSTANTIATE_TEST_SUITE_P(Steps, UpdateFlashButtonTest,
                         ::testing::Values(StepCase{0, true, false}, StepCase{4, true, false},
                                           StepCase{5, true, true}, StepCase{20, true, true},
                                           StepCase{99, true, true}, StepCase{20, false, false}),
                         [](const auto& info) {
                           // Step 20 occurs twice, so the tick has to be part of the name; gtest
                           // wants the names in a suite to be unique.
                           return "Step" + std::to_string(info.param.Step) + (info.param.Checked ? "Checked" : "Unchecked");
                         });

TEST_F(FormFixture, FlashButtonSetsStep21AndStartsTheTimer) {
  Ctx.Step = FlashStep::WaitForUser;
  // Stopped first, because the timer starts out enabled and the last check would otherwise hold
  // without the handler doing anything.
  Form.Timer1.SetEnabled(false);
  Form.Button2Click();
  EXPECT_EQ(Ctx.Step, FlashStep::StartFlashRun);
  EXPECT_TRUE(Form.Timer1.Enabled());
}

// The fields and controls are first moved off their start values, so a reset that leaves one out
// shows up; the debug switch is the one setting expected to survive.
TEST_F(FormFixture, StartOverClearsTheRunAndKeepsTheDebugSwitch) {
  Ctx.Step = FlashStep::EndOfRun;
  Ctx.ModemCount = 2;
  Ctx.SelectedPort = 3;
  Ctx.CountryMismatch = true;
  Ctx.DebugMode = true;
  Ctx.Ports(2) = {true, true, true};
  Form.Timer1.SetEnabled(false);
  Form.Edit2.SetText("STRATA modem found.");
  Form.Memo1.Add("Complete.");
  Form.Button4.SetEnabled(true);
  Form.CheckBox2.SetEnabled(true);
  Form.CheckBox2.SetChecked(true);

  Form.Button4Click();

  EXPECT_EQ(Ctx.Step, FlashStep::StartUp);
  EXPECT_EQ(Ctx.ModemCount, 0);
  EXPECT_EQ(Ctx.SelectedPort, 0);
  EXPECT_FALSE(Ctx.CountryMismatch);
  EXPECT_TRUE(Ctx.DebugMode);
  EXPECT_FALSE(Ctx.Ports(2).Responded || Ctx.Ports(2).Flashable || Ctx.Ports(2).CodeDamaged);
  EXPECT_TRUE(Form.Timer1.Enabled());
  EXPECT_EQ(Form.Edit2.Text(), "");
  EXPECT_TRUE(Form.Memo1.Lines().empty());
  EXPECT_FALSE(Form.Button2.Enabled());
  EXPECT_FALSE(Form.Button4.Enabled());
  EXPECT_FALSE(Form.CheckBox2.Checked());
  EXPECT_FALSE(Form.CheckBox2.Enabled());
}

TEST_F(FormFixture, FormShowResetsOnlyTheRunState) {
  Ctx.Step = FlashStep{7};
  Ctx.ModemCount = 1;
  Ctx.SelectedPort = 2;
  Ctx.CountryMismatch = true;
  Ctx.Ports(4).CodeDamaged = true;
  // Set beforehand, so the last check shows that FormShow leaves a running timer running, not that
  // it starts one.
  Form.Timer1.SetEnabled(true);
  Form.FormShow();
  EXPECT_EQ(Ctx.Step, FlashStep::StartUp);
  EXPECT_EQ(Ctx.ModemCount, 0);
  EXPECT_EQ(Ctx.SelectedPort, 0);
  EXPECT_FALSE(Ctx.Ports(4).CodeDamaged);
  EXPECT_TRUE(Ctx.CountryMismatch);  // only Start Over clears it
  EXPECT_TRUE(Form.Timer1.Enabled());
}

TEST_F(FormFixture, QuitAndExitCloseTheWindowAndEndTheProgram) {
  Form.Button1.Click();
  EXPECT_TRUE(Front.WindowClosed);
  EXPECT_TRUE(Form.Closed());
  EXPECT_TRUE(Loop.Closing());
  // The timer has to stop with the window, or a later tick would still reach a closed form.
  EXPECT_FALSE(Form.Timer1.Enabled());
}

TEST_F(FormFixture, EscapeActsOnlyWhileQuitIsEnabled) {
  Form.Button1.SetEnabled(false);
  Form.EscapePressed();
  EXPECT_FALSE(Front.WindowClosed);
  Form.Button1.SetEnabled(true);
  Form.EscapePressed();
  EXPECT_TRUE(Front.WindowClosed);
}

TEST_F(FormFixture, AboutOpensAModalBoxEachTime) {
  Form.About1.Click();
  Form.About1.Click();
  EXPECT_EQ(Front.AboutBoxes, 2);
}

TEST_F(FormFixture, PopupIsOwnedByTheWindowAndForgottenWhenDestroyed) {
  Form.CreateSearchPopup();
  ASSERT_NE(Form.SearchPopup(), nullptr);
  EXPECT_EQ(Form.SearchPopup()->Panel1.Caption(), "Searching for your modems.. please wait!");
  EXPECT_TRUE(Front.PopupVisible);
  Form.DestroySearchPopup();
  EXPECT_EQ(Form.SearchPopup(), nullptr);
  EXPECT_FALSE(Front.PopupVisible);
  Form.DestroySearchPopup();  // never freed twice
}

}  // namespace

namespace {

// The close question during a flash and the About box's notices speak the language of the texts.
TEST_F(FormFixture, CloseQuestionAndAboutNoticesSpeakTheLanguageOfTheTexts) {
  SetTextLanguage(LanguageIndexOf("it"));
  Form.AskBeforeClosing = true;
  Form.RequestClose();
  const TAboutBox box;
  // The language is shared by the whole program, so it is set back before the first check: a
  // failing ASSERT leaves the test at once and would hand Italian to the tests after it. The box
  // was built while Italian was set and keeps those captions.
  SetTextLanguage(EnglishIndex);
  ASSERT_EQ(Front.Questions.size(), 1u);
  // \xE8 is the Windows-1252 byte for e with a grave accent, and the space after it ends the
  // escape. rfind with position 0 yields 0 just when the text starts with these words.
  EXPECT_EQ(Front.Questions[0].rfind("L'aggiornamento del modem \xE8 in corso.", 0), 0u) << Front.Questions[0];
  EXPECT_EQ(box.Copyright.Caption(), "Programma di aggiornamento del firmware dei modem Pelmora.");
  EXPECT_EQ(box.Comments.Caption().rfind("Software libero con licenza MIT, per Linux e Windows.", 0), 0u) << box.Comments.Caption();
  // The captions stay as they are in every language.
  EXPECT_EQ(box.ProductName.Caption(), "Pelmora 56K Strata Modem Upgrade Program");
}

}  // namespace
