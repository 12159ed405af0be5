// The secondary windows: the searching popup, the About box, the message and error boxes, and
// the sound that plays behind a message box.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLineEdit>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "frontends/qt/about_dialog.h"
#include "messages/languages.h"
#include "messages/own_text.h"
#include "frontends/qt/panel_widget.h"
#include "frontends/qt/search_popup.h"
#include "frontends/qt/sound_player.h"
#include "modem/port_probe.h"
#include "platform/exceptions.h"
#include "tests/frontends/window_fixture.h"
#include "tests/support/wave_file.h"

namespace {

// These tests put up real Qt widgets through a WindowFixture and compare what is on screen with
// fixed texts, sizes and positions. A modal box is examined from inside Front.OnModalShown, which
// has to be set before the box is opened; the callback also closes the box, and locals outside it
// keep what it saw. In the port tests each probe outcome goes to PortProbed, which sets the row's
// tooltip, while the open failures are collected for SearchFoundNothing. The box with the search's
// result then needs ShowVerdict and a further run of the loop before it appears.
TEST(SearchPopup, ComesAndGoesWithTheFormsPopup) {
  WindowFixture f;
  f.Form.CreateSearchPopup();
  SearchPopup* popup = f.Front.Popup();
  ASSERT_NE(popup, nullptr);
  EXPECT_TRUE(popup->isVisible());
  EXPECT_TRUE(popup->isWindow());
  EXPECT_TRUE(popup->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(popup->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(popup->size(), QSize(468, 44));
  // The panel covers x from -1 to 468 in a window whose columns run from 0 to 467, so one column
  // is cut off at either side. Its 43 rows leave the last of the window's 44 free.
  EXPECT_EQ(popup->Panel()->geometry(), QRect(-1, 0, 470, 43));
  EXPECT_EQ(popup->Panel()->Caption(), QStringLiteral("Searching for your modems.. please wait!"));
  const QFont font = popup->Panel()->font();
  EXPECT_TRUE(font.bold());
  EXPECT_TRUE(font.italic());
  EXPECT_EQ(font.pixelSize(), 16);
  // Red text in the middle of the panel.
  const QImage image = popup->grab().toImage();
  // One pixel of exactly this red is enough, so the check does not depend on which font draws the
  // caption. Both loops stop at the first hit.
  bool red = false;
  for (int x = 100; x < 370 && !red; ++x) {
    for (int y = 10; y < 34 && !red; ++y) red = image.pixelColor(x, y) == QColor(0xFF, 0, 0);
  }
  EXPECT_TRUE(red);
  // Centred on the screen, like the main window.
  EXPECT_EQ(popup->frameGeometry().center(), f.Window().frameGeometry().center());

  f.Form.DestroySearchPopup();
  EXPECT_EQ(f.Front.Popup(), nullptr);
}

// One expected control of the box. Left is compared exactly, Height is only a lower bound, and a
// negative Top, Width or Height leaves that check out. With a null Text a label only has to be
// non-empty; a push button's row must have a Text, because it is compared without a null check.
struct AboutPlacement {
  const char* Name;
  int Left, Top, Width, Height;  // -1: sized to the text
  const char* Text;
};

const AboutPlacement AboutPlacements[] = {
    {"Panel1", 8, 8, 281, -1, nullptr},
    {"ProgramIcon", 12, 12, 55, 81, nullptr},
    {"ProductName", 74, 16, -1, -1, "Pelmora 56K Strata Modem Upgrade Program"},
    {"Version", 74, 40, -1, -1, "Version 1.57/32-bit"},
    {"Copyright", 21, 102, -1, -1, nullptr},
    {"Comments", 7, 128, 270, 30, nullptr},
    {"OKButton", 111, -1, 75, 25, "OK"},
};

TEST(AboutBox, IsModalWithTheFormsLayoutAndClosesOnOk) {
  WindowFixture f;
  bool seen = false;
  f.Front.OnModalShown = [&](QWidget& box) {
    // Set first, so that a failing check further down is not also reported as a box that never
    // came. A failed ASSERT in here leaves the callback only, not the test.
    seen = true;
    auto* dialog = qobject_cast<AboutDialog*>(&box);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isModal());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("About"));
    // The form's size, taller only by what the panel had to grow to show every notice whole.
    auto* panelView = dialog->ControlWidget("Panel1");
    // 161 is the panel height at which the dialog is 213 high and the button sits at 180. If the
    // fonts make the panel 175 high, the 14 extra pixels give a dialog of 298 by 227 with the
    // button at 194.
    EXPECT_EQ(dialog->size(), QSize(298, 213 + panelView->height() - 161));
    EXPECT_EQ(dialog->ControlWidget("OKButton")->y(), 180 + panelView->height() - 161);
    QList<QRect> labelRects;
    for (const AboutPlacement& p : AboutPlacements) {
      QWidget* w = dialog->ControlWidget(p.Name);
      ASSERT_NE(w, nullptr) << p.Name;
      EXPECT_EQ(w->x(), p.Left) << p.Name;
      if (p.Top < 0) {
        // Checked above.
      } else if (std::string(p.Name) == "Version") {
        // Below the product caption, which may need two lines in the fonts found here.
        EXPECT_GE(w->y(), p.Top);
      } else {
        EXPECT_EQ(w->y(), p.Top) << p.Name;
      }
      if (p.Width > 0) {
        EXPECT_EQ(w->width(), p.Width) << p.Name;
      }
      if (p.Height > 0) {
        EXPECT_GE(w->height(), p.Height) << p.Name;
      }
      if (auto* label = qobject_cast<QLabel*>(w)) {
        EXPECT_FALSE(label->text().isEmpty()) << p.Name;
        if (p.Text) {
          EXPECT_EQ(label->text().toStdString(), p.Text);
        }
        // Every text is whole: inside the panel and tall enough for all its lines.
        EXPECT_LE(w->x() + w->width(), 281 - 2) << p.Name;
        EXPECT_LE(w->y() + w->height(), panelView->height() - 2) << p.Name;
        // A wrapped label has its width set and must be high enough for the lines that width
        // gives; an unwrapped one must be as wide as its single run of text.
        if (label->wordWrap()) {
          EXPECT_GE(w->height(), label->heightForWidth(w->width())) << p.Name;
        } else {
          EXPECT_GE(w->width(), label->sizeHint().width()) << p.Name;
        }
        // Only the labels of earlier rows are in the list, so each pair is compared once and a
        // label never with itself. Rectangles that merely touch do not intersect.
        for (const QRect& other : labelRects) EXPECT_FALSE(other.intersects(w->geometry())) << p.Name;
        labelRects << w->geometry();
      }
      if (auto* button = qobject_cast<QPushButton*>(w)) {
        EXPECT_EQ(button->text().toStdString(), p.Text);
        EXPECT_TRUE(button->isDefault());
      }
    }
    auto* panel = qobject_cast<PanelWidget*>(dialog->ControlWidget("Panel1"));
    EXPECT_EQ(panel->Outer(), PanelWidget::Bevel::Lowered);
    EXPECT_EQ(panel->Inner(), PanelWidget::Bevel::Raised);
    // The icon is drawn, not left blank.
    const QImage icon = dialog->ControlWidget("ProgramIcon")->grab().toImage();
    // A blank or evenly filled icon would give a single colour; more than eight distinct pixel
    // values take a real picture.
    QSet<QRgb> colours;
    for (int y = 0; y < icon.height(); ++y) {
      for (int x = 0; x < icon.width(); ++x) colours.insert(icon.pixel(x, y));
    }
    EXPECT_GT(colours.size(), 8);
    // This has to come last: it closes the box, which lets the Click that opened it return.
    QTest::mouseClick(dialog->ControlWidget("OKButton"), Qt::LeftButton);
  };
  f.Form.About1.Click();  // returns once the box is closed
  // Without this the test would pass with none of the checks above run, if no box were shown.
  EXPECT_TRUE(seen);
}

TEST(MessageBoxes, MessageBoxIsCriticalWithOkOnly) {
  WindowFixture f;
  bool seen = false;
  f.Front.OnModalShown = [&](QWidget& box) {
    seen = true;
    auto* message = qobject_cast<QMessageBox*>(&box);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->icon(), QMessageBox::Critical);
    EXPECT_EQ(message->standardButtons(), QMessageBox::Ok);
    EXPECT_EQ(message->text(), QStringLiteral("Incorrect flash utility for modem."));
    message->accept();
  };
  f.Front.ShowMessageBox("Incorrect flash utility for modem.", MessageIcon::Error);
  EXPECT_TRUE(seen);
}

TEST(MessageBoxes, ErrorBoxShowsTheErrorAndTheLoopGoesOn) {
  WindowFixture f;
  QStringList shown;
  f.Front.OnModalShown = [&](QWidget& box) {
    auto* message = qobject_cast<QMessageBox*>(&box);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->icon(), QMessageBox::Critical);
    EXPECT_EQ(message->windowTitle(), QStringLiteral("Pelmora 56K Strata Modem Upgrade Program  "));
    shown << message->text();
    message->accept();
  };
  bool later = false;
  // The exception leaves a posted callback, so the loop has to catch it and turn it into a box.
  // Byte 0xFC is ü in Latin-1 but not valid UTF-8 on its own; the expected text shows that it is
  // converted for display.
  f.Loop.Post([] { throw EInOutError(2, "Cannot open c:\\~1~Z~6~1.$$$ (B\xFC" "ro): No such file"); });
  // Queued before the loop runs, so it shows that the throw ahead of it does not cost the
  // callbacks behind it.
  f.Loop.Post([&later] { later = true; });
  f.Loop.ProcessMessages();
  EXPECT_EQ(shown, QStringList{QString::fromUtf8("Cannot open c:\\~1~Z~6~1.$$$ (Büro): No such file")});
  EXPECT_TRUE(later);
}

TEST(SoundPlayer, PlaysWithoutWaitingAndStopsOnClose) {
  TestApplication();
  // The process id keeps test processes running side by side from writing or removing each other's
  // file.
  const auto path = std::filesystem::temp_directory_path() / ("pelmora-sound-" + std::to_string(getpid()) + ".wav");
  SoundPlayer player;
  player.FileName = WriteWave(path);
  QElapsedTimer clock;
  clock.start();
  player.Open();
  player.Play();
  // Runs Qt's event loop for a moment, so that Close meets a playback that has had time to begin.
  QTest::qWait(50);
  player.Close();
  // With a sound device it plays; without one it is silent. Either way nothing blocks.
  EXPECT_LT(clock.elapsed(), 2000);
  EXPECT_FALSE(player.Playing());
  std::filesystem::remove(path);
}

// Only Open reports the missing file. Play and Close must stay harmless after it has failed, so a
// caller can go on without its sound.
TEST(SoundPlayer, MissingFileIsAnError) {
  TestApplication();
  SoundPlayer player;
  player.FileName = "/nonexistent/~W~T~F~9.WAV";
  EXPECT_THROW(player.Open(), Exception);
  EXPECT_NO_THROW(player.Play());
  EXPECT_NO_THROW(player.Close());
}

}  // namespace

namespace {

// A port that could not be opened: its row's tooltip says where and why, and a search that found
// nothing ends with a box naming the refused ports.
TEST(PortReasons, TooltipsGiveThePathAndWhyAndABoxListsTheRefusedPorts) {
  WindowFixture f;
  f.Ctx.ProductName = "STRATA56";
  f.Devices.AttachNothing(1);
  f.Devices.SetNoPermission(1, true);
  f.Devices.AttachNothing(2);
  f.Devices.SetBusy(2, true);
  f.Devices.SetPath(2, "/dev/ttyUSB0");
  // The first entry belongs to COM1 and Edit1. The empty third one means a port with no device
  // behind it, which its tooltip says before any probe.
  f.Front.ShowPortPaths({"/dev/ttyS0", "/dev/ttyUSB0", "", "/dev/ttyS3"});
  auto tip = [&f](const char* edit) { return f.Widget<QLineEdit>(edit)->toolTip().toStdString(); };
  EXPECT_EQ(tip("Edit1"), "/dev/ttyS0");
  EXPECT_EQ(tip("Edit3"), "no device");

  std::vector<PortOpenFailure> failures;
  for (int n = 1; n <= 4; ++n) {
    const ProbeOutcome outcome = ProbeComPort(f.Form.Session, n);
    // Each outcome goes to the front end, but only those with an open failure join the list.
    // Nothing is filtered by reason here; leaving out ports that are merely absent is up to the
    // box.
    if (outcome.OpenFailure) failures.push_back(*outcome.OpenFailure);
    f.Front.PortProbed(outcome);
  }
  EXPECT_EQ(tip("Edit1"), "/dev/ttyS0\npermission denied - add your user to the dialout group and log in again");
  EXPECT_EQ(tip("Edit2"), "/dev/ttyUSB0\nthe device is busy (already open)");
  // Unchanged by the probe: with no path there is nothing to add a reason to, unlike COM4, which
  // has a path and gets one.
  EXPECT_EQ(tip("Edit3"), "no device");
  EXPECT_EQ(tip("Edit4"), "/dev/ttyS3\nthe device does not exist");
  // The rows say what they always said.
  EXPECT_EQ(f.Widget<QLineEdit>("Edit1")->text(), QStringLiteral("No modem found."));

  QString text;
  f.Front.OnModalShown = [&](QWidget& box) {
    auto* message = qobject_cast<QMessageBox*>(&box);
    ASSERT_NE(message, nullptr);
    text = message->text();
    message->accept();
  };
  f.Form.Log("No modems found to FLASH.");
  // The failures come first and the verdict second; the single box is put together from both.
  f.Front.SearchFoundNothing(failures);
  f.Front.ShowVerdict("no modem was flashed: the verdict.");
  // Not inside the step that ended the search: after it, once the loop runs again.
  EXPECT_TRUE(text.isEmpty());
  f.Loop.RunFor(1);
  const std::string shown = text.toStdString();
  // One box: the refused ports, then the run's verdict beneath.
  EXPECT_NE(shown.find("\n\nno modem was flashed: the verdict."), std::string::npos) << shown;
  // The verdict must also be the end of the text. It is 34 characters long, so in a box of 200 it
  // has to start at 166; with no match, rfind gives npos and the check fails.
  EXPECT_EQ(shown.rfind("no modem was flashed"), shown.size() - std::string("no modem was flashed: the verdict.").size());
  EXPECT_NE(shown.find("COM1 (/dev/ttyS0): permission denied - add your user to the dialout group"), std::string::npos)
      << shown;
  EXPECT_NE(shown.find("COM2 (/dev/ttyUSB0): the device is busy (already open)"), std::string::npos) << shown;
  // Ports that are simply not there are no news.
  EXPECT_EQ(shown.find("COM4"), std::string::npos) << shown;
  EXPECT_NE(shown.find("dialout group"), std::string::npos);
}

// A German utility says it in German: the tooltip's reason and the refused-ports box.
TEST(PortReasons, TooltipsAndTheBoxSpeakTheLanguageOfTheTexts) {
  WindowFixture f;
  SetTextLanguage(LanguageIndexOf("de"));
  f.Ctx.ProductName = "STRATA56";
  f.Devices.AttachNothing(1);
  f.Devices.SetNoPermission(1, true);
  f.Front.ShowPortPaths({"/dev/ttyS0", "", "", ""});
  std::vector<PortOpenFailure> failures;
  const ProbeOutcome outcome = ProbeComPort(f.Form.Session, 1);
  ASSERT_TRUE(outcome.OpenFailure);
  failures.push_back(*outcome.OpenFailure);
  f.Front.PortProbed(outcome);
  EXPECT_EQ(f.Widget<QLineEdit>("Edit1")->toolTip().toStdString(),
            "/dev/ttyS0\nZugriff verweigert - nehmen Sie Ihren Benutzer in die Gruppe dialout auf und melden Sie sich "
            "neu an");
  QString text;
  f.Front.OnModalShown = [&](QWidget& box) {
    auto* message = qobject_cast<QMessageBox*>(&box);
    ASSERT_NE(message, nullptr);
    text = message->text();
    message->accept();
  };
  f.Front.SearchFoundNothing(failures);
  // The verdict's wording does not matter here, but the box waits for one.
  f.Front.ShowVerdict("-");
  f.Loop.RunFor(1);
  // The language is not part of the fixture, so it is put back for the tests that follow. The
  // box's text has been captured by now and stays German.
  SetTextLanguage(EnglishIndex);
  // Searching backwards from position 0 can match only at the very start, so this asks whether the
  // text begins with these words.
  EXPECT_EQ(text.toStdString().rfind("Es wurde kein Modem gefunden, und diese Ports konnten nicht durchsucht werden:\n\n"
                                     "COM1 (/dev/ttyS0): Zugriff verweigert",
                                     0),
            0u)
      << text.toStdString();
}

TEST(PortReasons, WithNoPortRefusedTheBoxIsTheVerdictAlone) {
  WindowFixture f;
  std::vector<QString> shown;
  f.Front.OnModalShown = [&](QWidget& box) {
    shown.push_back(qobject_cast<QMessageBox*>(&box)->text());
    qobject_cast<QDialog*>(&box)->accept();
  };
  // Missing and NoDevice both count as a port that is not there, so neither is listed, and the
  // search result alone opens no box.
  f.Front.SearchFoundNothing({PortOpenFailure{1, SerialOpenFailure::Missing, "/dev/ttyS0", "the device does not exist", ""},
                              PortOpenFailure{2, SerialOpenFailure::NoDevice, "/dev/ttyS1", "there is no such device", ""}});
  f.Loop.RunFor(1);
  EXPECT_TRUE(shown.empty());
  f.Front.ShowVerdict("no modem was flashed: the verdict.");
  f.Loop.RunFor(1);
  // Comparing the whole list also proves that exactly one box came up, with nothing before or
  // after the verdict.
  EXPECT_EQ(shown, std::vector<QString>{QStringLiteral("no modem was flashed: the verdict.")});
}

}  // namespace
