// The live main window: where every control sits, what it says and how it looks, and that the
// widgets follow their models and hand the user's clicks to them.
#include <gtest/gtest.h>

#include <stdexcept>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>

#include "frontends/qt/gauge_widget.h"
#include "frontends/qt/panel_widget.h"
#include "platform/exceptions.h"
#include "tests/frontends/window_fixture.h"

namespace {

// Only Width is tested against this. A row that uses it has its width compared with its measured
// text, and its Height is not looked at.
constexpr int Auto = -1;  // a label's size follows its text

// What one control must look like in a freshly opened window. Left and Top count from the corner
// of the widget named in Parent, not from the window, so a control in a panel keeps its numbers
// when the panel moves.
struct Placement {
  const char* Name;
  const char* Parent;
  int Left, Top, Width, Height;
  const char* Text;  // UTF-8; nullptr: no text to compare
  QRgb TextColor;    // 0: the palette's own
  bool Bold;
  int PixelSize;
  bool Enabled;
  bool Visible;
};

// Written as 0xAARRGGBB with the alpha at FF, because the comparison uses QColor::rgba(), which
// includes the alpha. Even opaque black would be 0xFF000000, so 0 stays free to mean that no
// colour is checked.
constexpr QRgb Navy = 0xFF000080, Maroon = 0xFF800000, Purple = 0xFF800080, Blue = 0xFF0000FF;

// The order of the rows does not matter, since each is run against its own window. Names become
// part of the test names, so they must be unique and made of letters, digits and underscores.
// Button texts keep the & of their shortcut key, as text() returns it too.
const Placement Placements[] = {
    {"Panel1", "ClientArea", 8, 8, 475, 149, "", 0, false, 11, true, true},
    {"Label5", "Panel1", 8, 16, Auto, Auto, "Port", Navy, false, 11, true, true},
    {"Label6", "Panel1", 72, 16, Auto, Auto, "Modem Type Installed", Maroon, false, 11, true, true},
    {"Label7", "Panel1", 420, 20, Auto, Auto, "Flash", Purple, false, 11, true, true},
    {"Label1", "Panel1", 8, 44, Auto, Auto, "COM1", Navy, false, 11, true, true},
    {"Label2", "Panel1", 8, 68, Auto, Auto, "COM2", Navy, false, 11, true, true},
    {"Label3", "Panel1", 8, 92, Auto, Auto, "COM3", Navy, false, 11, true, true},
    {"Label4", "Panel1", 8, 116, Auto, Auto, "COM4", Navy, false, 11, true, true},
    {"Edit1", "Panel1", 66, 40, 331, 21, "", Maroon, false, 11, false, true},
    {"Edit2", "Panel1", 66, 64, 331, 21, "", Maroon, false, 11, false, true},
    {"Edit3", "Panel1", 66, 88, 331, 21, "", Maroon, false, 11, false, true},
    {"Edit4", "Panel1", 66, 112, 331, 21, "", Maroon, false, 11, false, true},
    {"CheckBox1", "Panel1", 428, 40, 17, 17, "", 0, false, 11, false, true},
    {"CheckBox2", "Panel1", 428, 64, 17, 17, "", 0, false, 11, false, true},
    {"CheckBox3", "Panel1", 428, 88, 17, 17, "", 0, false, 11, false, true},
    {"CheckBox4", "Panel1", 428, 116, 17, 17, "", 0, false, 11, false, true},
    {"Panel2", "ClientArea", 8, 164, 475, 49, "", 0, false, 11, true, true},
    {"Label9", "Panel2", 8, 18, Auto, Auto, "Flash Progress:", 0, false, 11, true, false},
    {"Gauge1", "Panel2", 90, 14, 371, 22, nullptr, 0, false, 11, true, false},
    {"Panel3", "ClientArea", 8, 220, 475, 161, "", 0, false, 11, true, true},
    {"Label10", "Panel3", 184, 14, Auto, Auto, "System events:", Blue, true, 13, true, true},
    {"Memo1", "Panel3", 8, 44, 457, 105, "", 0, false, 11, true, true},
    {"Button4", "ClientArea", 119, 388, 75, 25, "&Start Over", 0, false, 11, false, true},
    {"Button2", "ClientArea", 206, 388, 75, 25, "&FLASH!", 0, true, 11, false, true},
    {"Button1", "ClientArea", 293, 388, 75, 25, "&Quit", 0, false, 11, true, true},
};

// Tries the widget kinds in turn; check boxes and push buttons both answer as QAbstractButton. A
// widget of any other kind gives a marker that no row expects, so a control of the wrong kind
// fails instead of passing as empty.
QString TextOf(QWidget* w) {
  if (auto* label = qobject_cast<QLabel*>(w)) return label->text();
  if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit->text();
  if (auto* button = qobject_cast<QAbstractButton*>(w)) return button->text();
  if (auto* memo = qobject_cast<QPlainTextEdit*>(w)) return memo->toPlainText();
  if (auto* panel = qobject_cast<PanelWidget*>(w)) return panel->Caption();
  return QStringLiteral("<no text>");
}

// A line edit draws its text with the Text role, the other controls with WindowText. The colour
// group follows the enabled state: Edit1 to Edit4 start disabled, so their maroon has to be in the
// Disabled group to be found here.
QColor TextColorOf(QWidget* w) {
  const QPalette::ColorRole role = qobject_cast<QLineEdit*>(w) ? QPalette::Text : QPalette::WindowText;
  return w->palette().color(w->isEnabled() ? QPalette::Active : QPalette::Disabled, role);
}

class Placed : public ::testing::TestWithParam<Placement> {};

TEST_P(Placed, SitsWhereTheFormPutsItAndLooksTheSame) {
  const Placement& p = GetParam();
  WindowFixture f;
  QWidget* w = f.Window().ControlWidget(p.Name);
  // Stops this row when the name finds no widget, because everything below dereferences the
  // pointer.
  ASSERT_NE(w, nullptr) << p.Name;
  ASSERT_NE(w->parentWidget(), nullptr);
  EXPECT_EQ(w->parentWidget()->objectName().toStdString(), p.Parent);
  EXPECT_EQ(w->pos(), QPoint(p.Left, p.Top));
  if (p.Width == Auto) {
    // Sized to its text: the whole caption fits, and nothing much more.
    const int textWidth = QFontMetrics(w->font()).horizontalAdvance(TextOf(w));
    // The upper bound matters as much as the lower one: a caption 50 pixels wide accepts a label
    // of 50 to 54, so a label left at some generous fixed width fails.
    EXPECT_GE(w->width(), textWidth);
    EXPECT_LE(w->width(), textWidth + 4);
  } else {
    EXPECT_EQ(w->size(), QSize(p.Width, p.Height));
  }
  // An empty string is still compared, so the rows with "" demand that the control has no text.
  // Only nullptr skips the check, as for the gauge.
  if (p.Text) {
    EXPECT_EQ(TextOf(w).toStdString(), p.Text);
  }
  if (p.TextColor) {
    EXPECT_EQ(TextColorOf(w).rgba(), p.TextColor) << p.Name;
  }
  EXPECT_EQ(w->font().bold(), p.Bold);
  EXPECT_EQ(w->font().pixelSize(), p.PixelSize);
  EXPECT_EQ(w->isEnabled(), p.Enabled);
  // Asks whether the widget would show if the window did, so a control that was explicitly hidden
  // is told apart from one whose window is not on the screen.
  EXPECT_EQ(w->isVisibleTo(&f.Window()), p.Visible);
}

INSTANTIATE_TEST_SUITE_P(Controls, Placed, ::testing::ValuesIn(Placements),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(MainWindow, HasTheFormsFrameTitleAndMenu) {
  WindowFixture f;
  MainWindow& w = f.Window();
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Pelmora 56K Strata Modem Upgrade Program  "));
  // The menu bar's height depends on style and font, so it is measured and the client area and
  // window size are derived from it. Only the 492 by 418 client area is fixed.
  const int menuHeight = w.MenuBar()->height();
  EXPECT_EQ(w.MenuBar()->geometry(), QRect(0, 0, 492, menuHeight));
  EXPECT_EQ(w.ClientArea()->geometry(), QRect(0, menuHeight, 492, 418));
  EXPECT_EQ(w.minimumSize(), w.maximumSize());  // not resizable
  EXPECT_EQ(w.size(), QSize(492, 418 + menuHeight));
  EXPECT_FALSE(w.windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(w.windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(w.windowIcon().isNull());
  QStringList items;
  for (QAction* action : w.MenuBar()->actions()) items << action->text();
  // The extra parentheses keep the preprocessor from taking the comma inside the braces as the
  // start of another macro argument.
  EXPECT_EQ(items, (QStringList{"E&xit", "&About"}));
  // The window's font is the form's: 8 point, 11 pixels.
  EXPECT_EQ(w.font().pixelSize(), 11);
}

TEST(MainWindow, EveryCaptionIsWholeAndClearOfItsNeighbours) {
  // The progress area shows the upload's caption and gauge, or in their place why the window is empty.
  for (const bool uploading : {true, false}) {
    WindowFixture f;
    // Label9 and Gauge1 share their place with Label11, so exactly one side is made visible. With
    // both shown, the overlap check below could fail for a state this test does not mean.
    f.Form.Label9.SetVisible(uploading);
    f.Form.Gauge1.SetVisible(uploading);
    f.Form.Label11.SetCaption(TForm1::NoFirmwareStatus);
    f.Form.Label11.SetVisible(!uploading);
    // Hidden widgets keep their geometry, so both loops must pass over them or they would be
    // reported as collisions.
    const auto shown = [&f](const QWidget* w) { return w->isVisibleTo(&f.Window()); };
    for (QLabel* label : f.Window().findChildren<QLabel*>()) {
      if (!shown(label)) continue;
      const QWidget* parent = label->parentWidget();
      // QRect::right() is the last column inside the rectangle, left + width - 1. In a panel 475
      // wide the label may end at column 473 at most, which leaves column 474 free.
      EXPECT_LE(label->geometry().right(), parent->width() - 2) << label->objectName().toStdString();
      // Direct children only: their geometries are all in the parent's coordinates and can be
      // compared with the label's as they stand.
      for (QWidget* sibling : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (sibling == label || !shown(sibling)) continue;
        EXPECT_FALSE(label->geometry().intersects(sibling->geometry()))
            << label->objectName().toStdString() << " runs into " << sibling->objectName().toStdString();
      }
    }
  }
}

TEST(MainWindow, GaugeIsAnAquaBarOnTheButtonFace) {
  WindowFixture f;
  auto* gauge = f.Widget<GaugeWidget>("Gauge1");
  ASSERT_NE(gauge, nullptr);
  EXPECT_EQ(gauge->ForeColor(), QColor(0x00, 0xFF, 0xFF));
  EXPECT_EQ(gauge->BackColor(), gauge->palette().color(QPalette::Button));
  f.Form.Gauge1.SetVisible(true);
  f.Form.Gauge1.SetMaxValue(1000);
  f.Form.Gauge1.SetProgress(250);
  EXPECT_EQ(gauge->Maximum(), 1000);
  EXPECT_EQ(gauge->Progress(), 250);
  // A quarter of the width less two pixels, in whole numbers: 369 / 4 = 92. The sample at x = 10
  // below therefore lies in the filled part and the one at x = 300 beyond it, both clear of the
  // text in the middle.
  EXPECT_EQ(gauge->FilledWidth(), (371 - 2) / 4);
  // The pixels: aqua inside the filled part, the back colour beyond it.
  const QImage image = gauge->grab().toImage();
  EXPECT_EQ(image.pixelColor(10, 11), QColor(0x00, 0xFF, 0xFF));
  EXPECT_EQ(image.pixelColor(300, 11), gauge->BackColor());
  // Its percentage inside the bar, in the middle; the run's words there once it has them.
  EXPECT_EQ(gauge->ShownText(), QStringLiteral("25%"));
  int inked = 0;
  // The area around the centre of the 371 by 22 gauge. It starts right of the 92 filled pixels, so
  // whatever is neither the back colour nor aqua must come from the text; the low threshold avoids
  // depending on the exact font.
  for (int x = 150; x < 220; ++x) {
    for (int y = 3; y < 19; ++y) {
      const QColor c = image.pixelColor(x, y);
      inked += c != gauge->BackColor() && c != gauge->ForeColor() ? 1 : 0;
    }
  }
  EXPECT_GT(inked, 10);
  f.Form.Gauge1.SetCaption("Boot code  25%  3 s left");
  EXPECT_EQ(gauge->ShownText(), QStringLiteral("Boot code  25%  3 s left"));
  // 250 + 5000 is far past the maximum of 1000; the bar must stop at its full 369 pixels instead
  // of running out of the widget.
  f.Form.Gauge1.AddProgress(5000);
  EXPECT_EQ(gauge->FilledWidth(), 371 - 2);
}

TEST(MainWindow, WidgetsFollowTheirModels) {
  WindowFixture f;
  TForm1& form = f.Form;
  form.Edit2.SetText("STRATA56 modem found.");
  EXPECT_EQ(f.Widget<QLineEdit>("Edit2")->text(), QStringLiteral("STRATA56 modem found."));

  form.Label6.SetCaption("Tipi Di Modem Installato");
  auto* label6 = f.Widget<QLabel>("Label6");
  EXPECT_EQ(label6->text(), QStringLiteral("Tipi Di Modem Installato"));
  // The label has to grow with its new caption; one that kept the width of the old text would cut
  // it off.
  EXPECT_GE(label6->width(), QFontMetrics(label6->font()).horizontalAdvance(label6->text()));

  form.CheckBox3.SetChecked(true);
  form.Button2.SetEnabled(true);
  form.Label9.SetVisible(true);
  EXPECT_TRUE(f.Widget("Button2")->isEnabled());
  EXPECT_TRUE(f.Widget("Label9")->isVisibleTo(&f.Window()));
  EXPECT_TRUE(f.Widget<QCheckBox>("CheckBox3")->isChecked());
  form.CheckBox1.SetChecked(true);  // the group rule unchecks box 3
  EXPECT_TRUE(f.Widget<QCheckBox>("CheckBox1")->isChecked());
  EXPECT_FALSE(f.Widget<QCheckBox>("CheckBox3")->isChecked());
}

TEST(MainWindow, LogScrollsToItsLastLineWithoutWrappingAndEmptiesOnClear) {
  WindowFixture f;
  auto* memo = f.Widget<QPlainTextEdit>("Memo1");
  EXPECT_TRUE(memo->isReadOnly());
  EXPECT_EQ(memo->lineWrapMode(), QPlainTextEdit::NoWrap);
  EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  // Forty lines overfill a memo 105 pixels high, and the 120 dots make each too long for its
  // width.
  for (int i = 1; i <= 40; ++i) f.Form.Memo1.Add("Line " + std::to_string(i) + std::string(120, '.'));
  // The literal is split because a hex escape takes all the hex digits that follow, and the c of
  // "cken" is one.
  f.Form.Memo1.Add("Dr\xFC" "cken Sie den FLASH! Button");  // Windows-1252 in the model
  // One block per added line, 40 + 1, so the first Add must not leave an empty block in front of
  // it.
  EXPECT_EQ(memo->document()->blockCount(), 41);
  EXPECT_EQ(memo->document()->lastBlock().text(), QString::fromUtf8("Drücken Sie den FLASH! Button"));
  EXPECT_EQ(memo->verticalScrollBar()->value(), memo->verticalScrollBar()->maximum());
  // Without this the comparison above would also hold for a log with nothing to scroll, where
  // value and maximum are both 0.
  EXPECT_GT(memo->verticalScrollBar()->maximum(), 0);
  f.Form.Memo1.Clear();
  EXPECT_TRUE(memo->toPlainText().isEmpty());
  f.Form.Memo1.Add("After");
  EXPECT_EQ(memo->toPlainText(), QStringLiteral("After"));
}

TEST(MainWindow, ClicksGoToTheModels) {
  WindowFixture f;
  TForm1& form = f.Form;
  auto* box1 = f.Widget<QCheckBox>("CheckBox1");
  auto* box3 = f.Widget<QCheckBox>("CheckBox3");

  // Disabled, as at start: a click changes nothing.
  QTest::mouseClick(box1, Qt::LeftButton);
  EXPECT_FALSE(form.CheckBox1.Checked());
  EXPECT_FALSE(box1->isChecked());

  f.Ctx.Step = FlashStep::WaitForUser;
  // The boxes start disabled, and a disabled widget ignores clicks, so they are enabled through
  // their models first.
  for (int n = 1; n <= 4; ++n) form.CheckBoxOf(n).SetEnabled(true);
  QTest::mouseClick(box1, Qt::LeftButton);
  QTest::mouseClick(box3, Qt::LeftButton);
  // The second click moved the choice: box 1 is cleared in the model and in the widget, not only
  // in one of them.
  EXPECT_FALSE(form.CheckBox1.Checked());
  EXPECT_TRUE(form.CheckBox3.Checked());
  EXPECT_FALSE(box1->isChecked());
  EXPECT_TRUE(box3->isChecked());
  EXPECT_TRUE(form.Button2.Enabled());
  // Clicking the checked box again clears it, so unlike radio buttons the group can have no choice
  // at all, and then Button2 must go disabled again.
  QTest::mouseClick(box3, Qt::LeftButton);
  EXPECT_FALSE(box3->isChecked());
  EXPECT_FALSE(form.Button2.Enabled());

  // Set through the model this time. It has to enable Button2 as a user's click does, or the click
  // that follows would have no effect and the step would stay at WaitForUser.
  form.CheckBox2.SetChecked(true);
  QTest::mouseClick(f.Widget("Button2"), Qt::LeftButton);
  EXPECT_EQ(f.Ctx.Step, FlashStep::StartFlashRun);
  EXPECT_TRUE(form.Timer1.Enabled());
}

TEST(MainWindow, EscPressesQuitOnlyWhileItIsEnabled) {
  WindowFixture f;
  f.Window().activateWindow();
  // Qt's keyboard shortcuts depend on the active window, so the test goes no further until the
  // window is active.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&f.Window()));
  // The disabled case comes first, because the second key press closes the form and leaves nothing
  // to try it on.
  f.Form.Button1.SetEnabled(false);
  QTest::keyClick(&f.Window(), Qt::Key_Escape);
  EXPECT_FALSE(f.Form.Closed());
  f.Form.Button1.SetEnabled(true);
  QTest::keyClick(&f.Window(), Qt::Key_Escape);
  EXPECT_TRUE(f.Form.Closed());
  EXPECT_FALSE(f.Window().isVisible());
}

TEST(MainWindow, CloseBoxClosesTheForm) {
  WindowFixture f;
  f.Window().close();
  EXPECT_TRUE(f.Form.Closed());
  // Closing the window must reach the loop as well as the form.
  EXPECT_TRUE(f.Loop.Closing());
}

TEST(MainWindow, ErrorInAClickHandlerGoesToTheErrorBox) {
  WindowFixture f;
  // Replaces the button's own handler, so the only thing the click does is throw.
  f.Form.Button1.OnClick = [] { throw ERangeError("Range check error: port number = 7 is outside 1..4"); };
  QString shown;
  // Has to be in place before the click: the box is modal, and it is this hook that reads it and
  // accepts it so that the click can return.
  f.Front.OnModalShown = [&shown](QWidget& box) {
    auto* message = qobject_cast<QMessageBox*>(&box);
    ASSERT_NE(message, nullptr);
    shown = message->text();
    EXPECT_EQ(message->icon(), QMessageBox::Critical);
    message->accept();
  };
  QTest::mouseClick(f.Widget("Button1"), Qt::LeftButton);
  // The exception's text appears unchanged. If no box had come up, the string would still be empty
  // and this would fail.
  EXPECT_EQ(shown, QStringLiteral("Range check error: port number = 7 is outside 1..4"));
  EXPECT_FALSE(f.Form.Closed());
}

// A fault of the program is not dressed as a run-time error: its box says what it is and what to
// report, and the window stays.
TEST(MainWindow, FaultInAClickHandlerSaysItIsAFaultOfTheProgram) {
  WindowFixture f;
  // A std::logic_error instead of the ERangeError used above. The type decides the wording: here
  // the text gets "internal error: " in front and the request to report it behind.
  f.Form.Button1.OnClick = [] { throw std::logic_error("the step table has a hole"); };
  QString shown;
  f.Front.OnModalShown = [&shown](QWidget& box) {
    auto* message = qobject_cast<QMessageBox*>(&box);
    ASSERT_NE(message, nullptr);
    shown = message->text();
    EXPECT_EQ(message->icon(), QMessageBox::Critical);
    message->accept();
  };
  QTest::mouseClick(f.Widget("Button1"), Qt::LeftButton);
  EXPECT_EQ(shown, QStringLiteral("internal error: the step table has a hole - this is a fault of the program; please "
                                  "report it with the command line and this text"));
  EXPECT_FALSE(f.Form.Closed());
}

}  // namespace
