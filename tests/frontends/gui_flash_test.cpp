// The real window on a real X server, driven like a user would: a virtual modem on a
// pseudo-terminal as COM2, a click on "&FLASH!", and a wait for "Complete.". What the run did is
// read back from the widgets themselves. Started by scripts/with-xvfb, which provides the display.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QCloseEvent>
#include <QFileDialog>
#include <QApplication>
#include <QAction>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>

#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "app/flash_application.h"
#include "app/run_report.h"
#include "frontends/qt/gauge_widget.h"
#include "frontends/qt/main_window.h"
#include "frontends/qt/qt_front_end.h"
#include "payload/payload_builder.h"
#include "payload/temp_names.h"
#include "platform/posix/tty_devices.h"
#include "platform/qt/qt_event_loop.h"
#include "tests/frontends/qt_test_application.h"
#include "tests/support/sample_hex.h"
#include "tests/support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;

// Binary mode keeps line endings as they are, so uploads can be compared byte for byte. A file
// that cannot be opened gives an empty string instead of an error, which then fails a comparison
// with the expected text.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Gives each test its own scratch directory, a simulated modem process and helpers to build a
// utility file. The application itself runs inside the test process; only the modem is a separate
// program, reached through the path Dir/com2.
class GuiFlash : public ::testing::Test {
 protected:
  void SetUp() override {
    TestApplication();
    // These tests need windows that are really exposed and take clicks and keys on an X server, so
    // any other Qt platform stops the test here with a hint on how to start it.
    ASSERT_EQ(qgetenv("QT_QPA_PLATFORM"), "xcb") << "run me through scripts/with-xvfb";
    Scratch.emplace("pelmora-gui");
    Dir = Scratch->Enter();
    // Our own private directory: another utility of this user may be running beside the test.
    Scratch->UsePrivateTempDirectory();
  }

  // The modem stops before the scratch directory goes, because its link and its saved uploads live
  // in there. The state check lets this run for tests that started no modem, and resetting the
  // optional lets SetUp() fill it again, which the test that loops over cases relies on.
  void TearDown() override {
    if (Modem.state() != QProcess::NotRunning) {
      Modem.terminate();
      Modem.waitForFinished(5000);
    }
    Scratch.reset();
  }

  // Windows of the program on the screen: the main window and whatever box or popup is up.
  static int VisibleWindows() {
    int n = 0;
    // Qt also lists top-level widgets that exist but are hidden, so only those that are visible
    // count.
    for (QWidget* w : QApplication::topLevelWidgets()) n += w->isVisible() ? 1 : 0;
    return n;
  }

  // Looks through the whole scratch tree, the private temporary directory included, for a name
  // containing '~', the mark by which these tests know a temporary file. If the tree cannot be
  // opened the loop has nothing to visit and the answer is false.
  bool TempFilesLeft() const {
    std::error_code ec;
    for (auto& entry : fs::recursive_directory_iterator(Dir, ec)) {
      if (entry.path().filename().string().find('~') != std::string::npos) return true;
    }
    return false;
  }

  // country: the one country the utility is built for (0 takes every modem).
  std::string PackProgram(const std::string& bootHex, const std::string& mainHex, int country = 0) {
    PackOptions pack;
    // The base is only filler: the file is never executed here, its path is just handed to
    // FlashApplication, which runs in this process.
    pack.BaseBytes = std::vector<std::uint8_t>(256, 0x7F);
    pack.Boot = PackedHex{{bootHex.begin(), bootHex.end()}, "BOOT.HEX", 0x2B08A000};
    pack.Main = PackedHex{{mainHex.begin(), mainHex.end()}, "MAIN.HEX", 0x2B08A000};
    // These three names must agree with the --product, --boot-model and --main-model arguments in
    // StartModem(), or the utility and the modem no longer belong together.
    pack.Trailer.Ati3Response = "STRATA56";
    pack.Trailer.BootModel = "P56B";
    pack.Trailer.MainModel = "P56M";
    // The country number is used directly as the index. With the default 0 the entry Countries[0]
    // is set; the refusal case passes 5, which sets Countries[5] while its modem reports 022.
    pack.Trailer.Countries[static_cast<std::size_t>(country)] = true;
    const std::string program = (Dir / "pelmora-flash-gui").string();
    WritePackedUtility(program, pack);
    return program;
  }

  // Four paths for COM1 to COM4 in that order. Only the second can come into being, and only once
  // StartModem() has run, so a modem that is found is on COM2 in every test.
  std::array<std::string, 4> PortPaths() const {
    return {(Dir / "absent1").string(), (Dir / "com2").string(), (Dir / "absent3").string(), (Dir / "absent4").string()};
  }

  // Starts the simulator with settings that match PackProgram() and returns once its port can be
  // opened by path. Options in extra come after the defaults: the refusal case adds "--country
  // 022" behind "--country 000" and counts on the later one to take effect. The function returns
  // void because the ASSERT macros require it.
  void StartModem(QStringList extra = {}) {
    const char* bin = std::getenv("PELMORA_BIN");
    ASSERT_NE(bin, nullptr);
    fs::create_directory(Dir / "received");
    // The modem's error output goes straight to the test's own, so its complaints show up beside
    // the failed expectation.
    Modem.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList args{"--link", QString::fromStdString((Dir / "com2").string()), "--product", "STRATA56", "--boot-model",
                     "P56B", "--main-model", "P56M", "--country", "000", "--save-hex",
                     QString::fromStdString((Dir / "received").string())};
    Modem.start(QString::fromStdString((fs::path(bin) / "pelmora-modem-sim").string()), args + extra);
    ASSERT_TRUE(Modem.waitForStarted(5000));
    // A started process has not necessarily made its link yet. Without this wait the application
    // could look for COM2 before the path exists and find no modem.
    ASSERT_TRUE(QTest::qWaitFor([this] { return fs::exists(Dir / "com2"); }, 5000));
  }

  std::optional<ScratchDirectory> Scratch;
  fs::path Dir;
  QProcess Modem;
};

// The complete good run, checked from the search to the Quit button: the state of the controls at
// each stage, the whole log, and the files the modem received.
TEST_F(GuiFlash, ClickOnFlashRunsBothStagesToComplete) {
  StartModem();
  const std::string bootHex = MakeIntelHex(1024, 7);
  const std::string mainHex = MakeIntelHex(4096, 8);
  PackOptions pack;
  pack.BaseBytes = std::vector<std::uint8_t>(256, 0x7F);
  pack.Boot = PackedHex{{bootHex.begin(), bootHex.end()}, "BOOT.HEX", 0x2B08A000};
  pack.Main = PackedHex{{mainHex.begin(), mainHex.end()}, "MAIN.HEX", 0x2B08A000};
  pack.Trailer.Ati3Response = "STRATA56";
  pack.Trailer.BootModel = "P56B";
  pack.Trailer.MainModel = "P56M";
  pack.Trailer.Countries[0] = true;
  const std::string program = (Dir / "pelmora-flash-gui").string();
  WritePackedUtility(program, pack);

  // Each object here is built from the ones above it, and leaving the scope destroys them in
  // reverse, so the application goes first and the loop last. Keep this order when adding another.
  QtEventLoop loop;
  TtyDevices devices(loop, loop, {(Dir / "absent1").string(), (Dir / "com2").string(), (Dir / "absent3").string(),
                                  (Dir / "absent4").string()});
  QtFrontEnd front(loop);
  FlashApplication app(loop, devices, front, program, {});
  // The form is attached and the window is on the screen before app.Show() sets the program going;
  // front.Window() is used only after ShowMainWindow().
  front.Attach(app.Form());
  front.ShowMainWindow();
  MainWindow& window = *front.Window();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  app.Show();

  // Controls are looked up by name and then cast. A cast to the wrong widget class gives null,
  // which the two assertions catch before the pointers are used.
  auto* flash = qobject_cast<QPushButton*>(window.ControlWidget("Button2"));
  auto* memo = qobject_cast<QPlainTextEdit*>(window.ControlWidget("Memo1"));
  ASSERT_NE(flash, nullptr);
  ASSERT_NE(memo, nullptr);

  // The search: the popup is up until the modem has been found and "&FLASH!" is offered.
  ASSERT_TRUE(QTest::qWaitFor([&] { return front.Popup() != nullptr; }, 10000));
  // Popup() is also null before the search has begun, which is why the popup must first have been
  // seen. The button state and the missing popup together then mark the end of the search.
  ASSERT_TRUE(QTest::qWaitFor([&] { return flash->isEnabled() && front.Popup() == nullptr; }, 30000))
      << memo->toPlainText().toStdString();
  EXPECT_EQ(qobject_cast<QLineEdit*>(window.ControlWidget("Edit2"))->text(), QStringLiteral("STRATA56 modem found."));
  EXPECT_TRUE(qobject_cast<QCheckBox*>(window.ControlWidget("CheckBox2"))->isChecked());

  int boxes = 0;
  // Any box that comes up during the run is counted and dismissed at once, so an unexpected one
  // fails the count at the end instead of blocking the test until a time limit.
  front.OnModalShown = [&](QWidget& box) {
    ++boxes;
    qobject_cast<QDialog*>(&box)->reject();
  };
  QTest::mouseClick(flash, Qt::LeftButton);
  // During the run the buttons are off and the gauge comes up.
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.ControlWidget("Gauge1")->isVisible(); }, 30000));
  EXPECT_FALSE(flash->isEnabled());
  EXPECT_FALSE(window.ControlWidget("Button4")->isEnabled());
  // The last block of the text is the newest log line. On a timeout the whole log is printed,
  // which shows how far the run came.
  ASSERT_TRUE(QTest::qWaitFor([&] { return memo->document()->lastBlock().text() == "Complete."; }, 120000))
      << memo->toPlainText().toStdString();

  // The log is compared as a whole, so a missing, extra or swapped line fails. It has 19 lines: 3
  // from the search, 7 for each of the two stages, marked (1) and (2), and 2 at the end: 3 + 2 * 7
  // + 2.
  EXPECT_EQ(memo->toPlainText().split('\n'),
            (QStringList{"STRATA56 flash utility initialized...", "Device present on COM2.",
                         "Press the FLASH! button to begin flashing the currently selected modem.",
                         "Flash data integrity check passed..  (1)", "Entering FLASH mode on COM2.",
                         "Modem needs flash update #1..  (1)", "Programming FLASHROM on COM2.",
                         "Flash file upload sent successfully.", "Checking modem integrity...",
                         "Modem responded correctly -- starting modem code.",
                         "Flash data integrity check passed..  (2)", "Entering FLASH mode on COM2.",
                         "Modem needs flash update #1..  (2)", "Programming FLASHROM on COM2.",
                         "Flash file upload sent successfully.", "Checking modem integrity...",
                         "Modem responded correctly -- starting modem code.", "Resetting modem...", "Complete."}));
  // The end of the run, as the window shows it.
  EXPECT_TRUE(window.ControlWidget("Button4")->isEnabled());
  EXPECT_TRUE(window.ControlWidget("Button1")->isEnabled());
  // The flash button stays off after a finished run; another one has to begin with a new search
  // through Button4.
  EXPECT_FALSE(flash->isEnabled());
  EXPECT_FALSE(window.ControlWidget("Label9")->isVisible());
  EXPECT_FALSE(window.ControlWidget("Gauge1")->isVisible());
  // The gauge must be back at zero and not merely hidden, or the next run would show it with the
  // old progress.
  EXPECT_EQ(qobject_cast<GaugeWidget*>(window.ControlWidget("Gauge1"))->Progress(), 0);
  for (const char* box : {"CheckBox1", "CheckBox2", "CheckBox3", "CheckBox4"}) {
    EXPECT_FALSE(window.ControlWidget(box)->isEnabled()) << box;
  }
  // The scroll bar at its maximum means that the newest line is the one in view.
  EXPECT_EQ(memo->verticalScrollBar()->value(), memo->verticalScrollBar()->maximum());
  // "Complete." says it: no box.
  QTest::qWait(1000);
  EXPECT_EQ(boxes, 0);

  // The modem got both files byte for byte.
  EXPECT_EQ(ReadFile(Dir / "received" / "boot.hex"), bootHex);
  EXPECT_EQ(ReadFile(Dir / "received" / "main.hex"), mainHex);

  // "&Quit" ends the program.
  QTest::mouseClick(window.ControlWidget("Button1"), Qt::LeftButton);
  EXPECT_TRUE(app.Form().Closed());
  EXPECT_TRUE(loop.Closing());
  EXPECT_FALSE(window.isVisible());
}

TEST_F(GuiFlash, APrivateDirectoryOpenToOthersGivesOneErrorBoxAndTheWindowStaysUsable) {
  // This replaces the mode of the private temporary directory with one that lets others list and
  // enter it. No modem is started in this test, so the one box expected comes from the directory
  // and not from a transfer.
  fs::permissions(Dir / "private", fs::perms(0755));
  const std::string program = PackProgram(MakeIntelHex(256, 1), MakeIntelHex(256, 2));
  QtEventLoop loop;
  TtyDevices devices(loop, loop, PortPaths());
  QtFrontEnd front(loop);
  FlashApplication app(loop, devices, front, program, {});
  front.Attach(app.Form());
  front.ShowMainWindow();
  MainWindow& window = *front.Window();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  int boxes = 0;
  int mostWindows = 0;
  // The hook runs while the box is still open. Its waits keep handling events, 50 times 200 ms, so
  // timers of the program can fire in that time, and the largest number of visible windows is
  // recorded.
  front.OnModalShown = [&](QWidget& box) {
    ++boxes;
    // Ten seconds with the box up: the failed step must not run again behind it.
    for (int i = 0; i < 50; ++i) {
      QTest::qWait(200);
      mostWindows = std::max(mostWindows, VisibleWindows());
    }
    QTest::keyClick(&box, Qt::Key_Return);
  };
  app.Show();
  // The counter goes up as soon as the box appears, so the second condition is needed to wait
  // until it has closed again. The other tests wait for their boxes in the same way.
  ASSERT_TRUE(QTest::qWaitFor([&] { return boxes > 0 && !QApplication::activeModalWidget(); }, 30000));
  QTest::qWait(1000);
  EXPECT_EQ(boxes, 1);
  // Two windows are the main one and the error box. A popup or a second box behind it would have
  // made three.
  EXPECT_EQ(mostWindows, 2);
  EXPECT_EQ(VisibleWindows(), 1);
  EXPECT_TRUE(window.ControlWidget("Button4")->isEnabled());
  EXPECT_TRUE(window.ControlWidget("Button1")->isEnabled());
  EXPECT_FALSE(window.ControlWidget("Button2")->isEnabled());
  EXPECT_EQ(front.Popup(), nullptr);
}

TEST_F(GuiFlash, AfterTheLineHangsUpMidUploadStartOverFindsTheModemInItsBootLoaderAndFlashesIt) {
  const std::string bootHex = MakeIntelHex(4096, 7);
  const std::string mainHex = MakeIntelHex(4096, 8);
  // Half way through the boot code the modem hangs up, and serves a fresh line at the same place.
  StartModem({"--drop-after", QString::number(400 + bootHex.size() / 2)});
  const std::string program = PackProgram(bootHex, mainHex);
  QtEventLoop loop;
  TtyDevices devices(loop, loop, PortPaths());
  QtFrontEnd front(loop);
  FlashApplication app(loop, devices, front, program, {});
  front.Attach(app.Form());
  front.ShowMainWindow();
  MainWindow& window = *front.Window();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  std::vector<QString> boxes;
  // The text is copied before the Return key closes the box through its default button. A failed
  // ASSERT in here leaves only the hook, not the test.
  front.OnModalShown = [&](QWidget& box) {
    auto* message = qobject_cast<QMessageBox*>(&box);
    ASSERT_NE(message, nullptr);
    boxes.push_back(message->text());
    QTest::keyClick(&box, Qt::Key_Return);
  };
  app.Show();
  auto* flash = window.ControlWidget("Button2");
  auto* startOver = window.ControlWidget("Button4");
  auto* memo = qobject_cast<QPlainTextEdit*>(window.ControlWidget("Memo1"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return flash->isEnabled() && front.Popup() == nullptr; }, 30000));
  QTest::mouseClick(flash, Qt::LeftButton);

  ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.empty() && !QApplication::activeModalWidget(); }, 60000))
      << memo->toPlainText().toStdString();
  // One box: the error, and beneath it what became of the modem, as the headless run words it.
  const std::string verdict = VerdictSentence(app.Report(RunEnding::RunTimeError));
  // Searching backwards from position 0 can match only at the very start, so a result of 0 means
  // that the verdict begins with this text.
  EXPECT_EQ(verdict.rfind("COM2 was not flashed: the line was lost during ", 0), 0u) << verdict;
  EXPECT_EQ(boxes, (std::vector<QString>{QString::fromStdString("COM2 (" + (Dir / "com2").string() +
                                                                 "): the device closed the line (hang-up)\n\n" +
                                                                 verdict)}));
  // The error is shown in the box alone: the log stops at the last step it had reached and gets no
  // "Complete." line.
  EXPECT_EQ(memo->document()->lastBlock().text(), QStringLiteral("Checking modem integrity..."));
  EXPECT_TRUE(startOver->isEnabled());
  EXPECT_TRUE(window.ControlWidget("Button1")->isEnabled());
  EXPECT_FALSE(flash->isEnabled());
  EXPECT_FALSE(window.ControlWidget("Gauge1")->isVisible());
  EXPECT_FALSE(TempFilesLeft());
  // The modem gives the broken upload up (it saves it as its first) before it listens again.
  ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(Dir / "received" / "boot.hex"); }, 10000));

  // The flash button was seen to be off after the error, so the following wait cannot be satisfied
  // by what the first run left behind; it needs a new successful search.
  QTest::mouseClick(startOver, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return flash->isEnabled() && front.Popup() == nullptr; }, 30000))
      << memo->toPlainText().toStdString();
  // The log is split first, so this asks for a whole line and not for a part of one. The line
  // shows that the search met a modem still waiting in its boot loader.
  EXPECT_TRUE(memo->toPlainText().split('\n').contains(QStringLiteral("Modem is in flash mode... resetting COM2.")))
      << memo->toPlainText().toStdString();
  EXPECT_EQ(qobject_cast<QLineEdit*>(window.ControlWidget("Edit2"))->text(), QStringLiteral("STRATA56 modem found."));
  QTest::mouseClick(flash, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return memo->document()->lastBlock().text() == "Complete."; }, 120000))
      << memo->toPlainText().toStdString();
  // Still the one box from the hang-up: the second run finished without another.
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(app.Outcome().ResetSent());
  EXPECT_TRUE(app.Outcome().Boot.WholeFileAccepted());
  EXPECT_TRUE(app.Outcome().Main.WholeFileAccepted());
  // The modem numbers its uploads: the broken one was the first, this run's are the second and third.
  EXPECT_EQ(ReadFile(Dir / "received" / "main.hex"), bootHex);
  EXPECT_EQ(ReadFile(Dir / "received" / "upload-3.hex"), mainHex);
  // The name boot.hex goes to whichever upload comes first. Here that is the broken one, so it
  // must differ from the boot code, which arrived complete as the second upload under the name
  // main.hex.
  EXPECT_NE(ReadFile(Dir / "received" / "boot.hex"), bootHex);
}

// The bare program: the no-firmware box offers a file, the framework's file dialog takes the
// utility's name, and the run flashes with its payload.
TEST_F(GuiFlash, TheBareWindowOpensAFirmwareFileAndFlashesIt) {
  StartModem();
  const std::string bootHex = MakeIntelHex(1024, 3);
  const std::string mainHex = MakeIntelHex(2048, 4);
  const std::string utility = PackProgram(bootHex, mainHex);
  const std::string bare = (Dir / "pelmora-flash").string();
  // A stand-alone program file of plain filler, with no firmware packed into it. The temporary
  // stream closes at the end of the statement, so the file is complete before the application gets
  // its path.
  std::ofstream(bare, std::ios::binary) << std::string(4096, '\x7F');
  const std::string utilityBytes = ReadFile(utility);

  QtEventLoop loop;
  TtyDevices devices(loop, loop, PortPaths());
  QtFrontEnd front(loop);
  FlashApplication app(loop, devices, front, bare, {});
  front.Attach(app.Form());
  front.ShowMainWindow();
  MainWindow& window = *front.Window();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // First offer: cancelled; the second, after "&Start Over", takes the utility.
  int offers = 0;
  bool cancel = true;
  QString offerText;
  std::vector<std::string> dialogs;
  // One hook serves every window of this test and notes their order. The file dialog opened from
  // the box arrives here as a call of its own, so the full path is "box" for the cancelled offer,
  // then "box" and "files".
  front.OnModalShown = [&](QWidget& box) {
    if (auto* message = qobject_cast<QMessageBox*>(&box)) {
      dialogs.push_back("box");
      ++offers;
      offerText = message->text();
      if (cancel) {
        QTest::mouseClick(message->button(QMessageBox::Cancel), Qt::LeftButton);
        return;
      }
      QAbstractButton* open = nullptr;
      // The button that opens a file is recognised by its caption, which must equal the front
      // end's constant exactly.
      for (QAbstractButton* b : message->buttons()) {
        if (b->text() == QString::fromLatin1(QtFrontEnd::OpenFirmwareCaption)) open = b;
      }
      ASSERT_NE(open, nullptr);
      QTest::mouseClick(open, Qt::LeftButton);
    } else if (auto* files = qobject_cast<QFileDialog*>(&box)) {
      dialogs.push_back("files");
      // Only Qt's own dialog is made of widgets the test can steer; selecting and accepting a file
      // from here would not work reliably on a native one.
      EXPECT_TRUE(files->testOption(QFileDialog::DontUseNativeDialog));
      files->selectFile(QString::fromStdString(utility));
      // QFileDialog declares accept() as protected, so it is called by name through the
      // meta-object system.
      QMetaObject::invokeMethod(files, "accept");
    } else {
      // An unexpected window is closed so that the test does not hang, and its entry makes the
      // comparison of the recorded order fail.
      dialogs.push_back("other");
      box.close();
    }
  };
  app.Show();
  auto* startOver = window.ControlWidget("Button4");
  auto* flash = qobject_cast<QPushButton*>(window.ControlWidget("Button2"));
  auto* memo = qobject_cast<QPlainTextEdit*>(window.ControlWidget("Memo1"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return offers == 1 && !QApplication::activeModalWidget(); }, 10000));
  EXPECT_TRUE(offerText.startsWith(QStringLiteral("This copy of pelmora-flash carries no firmware"))) << offerText.toStdString();
  // Idle: a new start and the way out, nothing else.
  QTest::qWait(1000);
  EXPECT_TRUE(startOver->isEnabled());
  EXPECT_TRUE(window.ControlWidget("Button1")->isEnabled());
  EXPECT_FALSE(flash->isEnabled());
  // No popup and an empty log show that cancelling the offer started no search.
  EXPECT_EQ(front.Popup(), nullptr);
  EXPECT_TRUE(memo->toPlainText().isEmpty());

  // The hook holds this flag by reference, so from here on it presses the open button instead of
  // Cancel.
  cancel = false;
  QTest::mouseClick(startOver, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return flash->isEnabled() && front.Popup() == nullptr; }, 30000))
      << memo->toPlainText().toStdString();
  EXPECT_EQ(dialogs, (std::vector<std::string>{"box", "box", "files"}));
  QTest::mouseClick(flash, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return memo->document()->lastBlock().text() == "Complete."; }, 120000))
      << memo->toPlainText().toStdString();
  EXPECT_TRUE(memo->toPlainText().contains(QStringLiteral("Resetting modem...")));
  EXPECT_EQ(ReadFile(Dir / "received" / "boot.hex"), bootHex);
  EXPECT_EQ(ReadFile(Dir / "received" / "main.hex"), mainHex);
  EXPECT_FALSE(TempFilesLeft());
  // The chosen file was only read.
  EXPECT_EQ(ReadFile(utility), utilityBytes);
  QTest::mouseClick(window.ControlWidget("Button1"), Qt::LeftButton);
  EXPECT_TRUE(app.Form().Closed());
}

// A run that does not flash the modem ends in one box that says what became of it: the verdict
// the headless run writes, after the log's last line, with the timer off; the refusal's own box
// carries it beneath "Incorrect flash utility for modem.".
TEST_F(GuiFlash, ARunThatDidNotFlashTheModemEndsInOneBoxWithTheVerdict) {
  // One way for a run to end without a flashed modem: how the modem is started, what the utility
  // is built for, and which texts the single box must show.
  struct Case {
    const char* Name;
    QStringList Modem;
    int Country;          // the one the utility is built for
    const char* OwnText;  // the box's own text above the verdict, "" for none
    const char* Verdict;  // how the verdict goes on after "COM2 (...) was not flashed: "
  };
  const Case cases[] = {
      {"failed upload", {"--verdict", "fail", "--faulty-upload", "1"}, 0, "",
       "the boot loader reported a programming failure on the boot code"},
      // The modem answers with a country the utility is not built for.
      {"refusal", {"--country", "022"}, 5, "Incorrect flash utility for modem.", "this utility is not meant for that modem"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // The fixture has already been set up when the body starts, so even the first case throws that
    // directory away. Each case thus gets an empty directory and a new modem, with no com2 link or
    // saved upload from the case before, and the last one is cleaned up by the framework.
    TearDown();
    SetUp();
    StartModem(c.Modem);
    const std::string program = PackProgram(MakeIntelHex(1024, 7), MakeIntelHex(2048, 8), c.Country);
    QtEventLoop loop;
    TtyDevices devices(loop, loop, PortPaths());
    QtFrontEnd front(loop);
    FlashApplication app(loop, devices, front, program, {});
    front.Attach(app.Form());
    // With the paths shown, the verdict below is expected to name the port as "COM2 (path)". The
    // hang-up test does not make this call and expects plain "COM2".
    front.ShowPortPaths(PortPaths());
    front.ShowMainWindow();
    MainWindow& window = *front.Window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    std::vector<std::string> boxes;
    bool timerOn = false;
    QString lastLine;
    auto* memo = qobject_cast<QPlainTextEdit*>(window.ControlWidget("Memo1"));
    front.OnModalShown = [&](QWidget& box) {
      auto* message = qobject_cast<QMessageBox*>(&box);
      ASSERT_NE(message, nullptr);
      boxes.push_back(message->text().toStdString());
      // The timer and the last log line are sampled while the box is open, since the rule is about
      // that moment; after the box has closed they could already have changed.
      timerOn = app.Form().Timer1.Enabled();
      lastLine = memo->document()->lastBlock().text();
      QTest::keyClick(&box, Qt::Key_Return);
    };
    app.Show();
    auto* flash = window.ControlWidget("Button2");
    ASSERT_TRUE(QTest::qWaitFor([&] { return flash->isEnabled() && front.Popup() == nullptr; }, 30000));
    QTest::mouseClick(flash, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.empty() && !QApplication::activeModalWidget(); }, 60000))
        << memo->toPlainText().toStdString();
    QTest::qWait(1000);
    ASSERT_EQ(boxes.size(), 1u);
    // Both cases count as a normal ending, although the modem was not flashed; the hang-up test
    // asks for the report of a run-time error instead.
    const std::string verdict = VerdictSentence(app.Report(RunEnding::Normal));
    EXPECT_EQ(verdict.rfind("COM2 (" + (Dir / "com2").string() + ") was not flashed: " + c.Verdict, 0), 0u) << verdict;
    // Without a text of its own the box holds the verdict alone. The refusal puts its sentence
    // first, then an empty line, then the verdict.
    EXPECT_EQ(boxes[0], std::string(c.OwnText).empty() ? verdict : std::string(c.OwnText) + "\n\n" + verdict);
    EXPECT_FALSE(timerOn);
    // A failed upload still ends its log with "Complete." and leaves the window open, so that line
    // alone does not prove a flashed modem. A refusal closes the form.
    if (std::string(c.OwnText).empty()) {
      EXPECT_EQ(lastLine, QStringLiteral("Complete."));
      EXPECT_FALSE(app.Form().Closed());
    } else {
      EXPECT_TRUE(app.Form().Closed());
    }
  }
}

// A run against a modem that answers at the line rate, with the window's own controls.
class GuiStopQuestion : public GuiFlash {
 protected:
  // Brings the program to the middle of a flash: it returns once the gauge is visible, so the
  // tests can ask to stop while an upload is under way. The paced modem keeps the transfer slow
  // enough for that.
  void Begin() {
    StartModem({"--pace"});
    BootHex = MakeIntelHex(4096, 7);
    MainHex = MakeIntelHex(8192, 8);
    const std::string program = PackProgram(BootHex, MainHex);
    // These objects are made here and not in the constructor because the port paths and the
    // program file depend on the directory that SetUp() creates.
    Devices = std::make_unique<TtyDevices>(Loop, Loop, PortPaths());
    Front = std::make_unique<QtFrontEnd>(Loop);
    App = std::make_unique<FlashApplication>(Loop, *Devices, *Front, program, std::vector<std::string>{});
    Front->Attach(App->Form());
    Front->ShowMainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Front->Window()));
    App->Show();
    auto* flash = Front->Window()->ControlWidget("Button2");
    ASSERT_TRUE(QTest::qWaitFor([&] { return flash->isEnabled() && Front->Popup() == nullptr; }, 30000));
    QTest::mouseClick(flash, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Front->Window()->ControlWidget("Gauge1")->isVisible(); }, 30000));
  }
  // Takes the objects down in the reverse order of Begin(), the application before the front end
  // and devices it was built from. Only then does the base class stop the modem and remove the
  // directory. Empty pointers do no harm if Begin() stopped early.
  void TearDown() override {
    App.reset();
    Front.reset();
    Devices.reset();
    GuiFlash::TearDown();
  }
  // The Exit entry is found by its object name, "File1"; the result is null if the menu has no
  // such action.
  QAction* ExitItem() const { return Front->Window()->MenuBar()->findChild<QAction*>(QStringLiteral("File1")); }
  QString LastLogLine() const {
    return qobject_cast<QPlainTextEdit*>(Front->Window()->ControlWidget("Memo1"))->document()->lastBlock().text();
  }

  std::string BootHex;
  std::string MainHex;
  // Declared before the three pointers, so it is destroyed after the objects that were built with
  // it.
  QtEventLoop Loop;
  std::unique_ptr<TtyDevices> Devices;
  std::unique_ptr<QtFrontEnd> Front;
  std::unique_ptr<FlashApplication> App;
};

TEST_F(GuiStopQuestion, EscapeKeepsTheFlashGoingWhetherAskedByExitOrByTheCloseBox) {
  Begin();
  std::vector<QString> questions;
  Front->OnModalShown = [&](QWidget& box) {
    auto* question = qobject_cast<QMessageBox*>(&box);
    ASSERT_NE(question, nullptr);
    questions.push_back(question->text());
    // No is the default button, so a hasty Return keeps the flash going just as Escape does.
    EXPECT_EQ(question->defaultButton(), question->button(QMessageBox::No));
    QTest::keyClick(&box, Qt::Key_Escape);
  };
  ExitItem()->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return questions.size() == 1 && !QApplication::activeModalWidget(); }, 10000));
  // No window manager here: the close box is a close request sent to the window.
  QCloseEvent close;
  QApplication::sendEvent(Front->Window(), &close);
  ASSERT_TRUE(QTest::qWaitFor([&] { return questions.size() == 2 && !QApplication::activeModalWidget(); }, 10000));
  EXPECT_TRUE(Front->Window()->isVisible());
  // The run must go on to its end after both questions, and the two files compared below show that
  // asking did not disturb the data sent.
  ASSERT_TRUE(QTest::qWaitFor([&] { return LastLogLine() == "Complete."; }, 120000)) << LastLogLine().toStdString();
  for (const QString& q : questions) {
    EXPECT_EQ(q, QString::fromLatin1(TForm1::StopFlashQuestion));
  }
  EXPECT_EQ(ReadFile(Dir / "received" / "boot.hex"), BootHex);
  EXPECT_EQ(ReadFile(Dir / "received" / "main.hex"), MainHex);
  // A finished flash does not carry out the exit that was declined earlier: the form is still
  // open.
  EXPECT_FALSE(App->Form().Closed());
}

TEST_F(GuiStopQuestion, YesEndsTheProgramWithNoTemporaryFileLeft) {
  Begin();
  int questions = 0;
  Front->OnModalShown = [&](QWidget& box) {
    ++questions;
    auto* question = qobject_cast<QMessageBox*>(&box);
    ASSERT_NE(question, nullptr);
    QTest::mouseClick(question->button(QMessageBox::Yes), Qt::LeftButton);
  };
  ExitItem()->trigger();
  // Closing() tells that the program's loop has been asked to end, which is the sign that the
  // answer was acted upon.
  ASSERT_TRUE(QTest::qWaitFor([&] { return Loop.Closing(); }, 10000));
  // A stop by the user ends the program as it is: no box after the question.
  QTest::qWait(1000);
  EXPECT_EQ(questions, 1);
  EXPECT_TRUE(App->Form().Closed());
  EXPECT_FALSE(Front->Window()->isVisible());
  // Even a run stopped in the middle of an upload has to remove its temporary files on the way
  // out.
  EXPECT_FALSE(TempFilesLeft());
}

}  // namespace
