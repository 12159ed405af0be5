// The real window on a real X server, driven like a user would: a virtual modem on a
// pseudo-terminal as COM2, a click on "&FLASH!", and a wait for "Complete.". What the run did is
// read back from the widgets themselves. Started by scripts/with-xvfb, which provides the display.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/flash_application.h"
#include "frontends/qt/gauge_widget.h"
#include "frontends/qt/main_window.h"
#include "frontends/qt/qt_front_end.h"
#include "payload/payload_builder.h"
#include "payload/temp_names.h"
#include "platform/qt/qt_event_loop.h"
#include "platform/qt/qt_serial_device.h"
#include "tests/frontends/qt_test_application.h"
#include "tests/support/sample_hex.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class GuiFlash : public ::testing::Test {
 protected:
  void SetUp() override {
    TestApplication();
    ASSERT_EQ(qgetenv("QT_QPA_PLATFORM"), "xcb") << "run me through scripts/with-xvfb";
    char pattern[] = "/tmp/pelmora-gui-XXXXXX";
    Dir = mkdtemp(pattern);
    OldCwd = fs::current_path();
    fs::current_path(Dir);
    // Our own private directory: another utility of this user may be running beside the test.
    fs::create_directory(Dir / "private");
    fs::permissions(Dir / "private", fs::perms::owner_all);
    SetPrivateTempDirectory((Dir / "private").string());
  }

  void TearDown() override {
    if (Modem.state() != QProcess::NotRunning) {
      Modem.terminate();
      Modem.waitForFinished(5000);
    }
    SetPrivateTempDirectory("");
    fs::current_path(OldCwd);
    std::error_code ec;
    for (auto& entry : fs::recursive_directory_iterator(Dir, ec)) {
      fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(Dir, ec);
  }

  void StartModem() {
    const char* bin = std::getenv("PELMORA_BIN");
    ASSERT_NE(bin, nullptr);
    fs::create_directory(Dir / "received");
    Modem.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    Modem.start(QString::fromStdString((fs::path(bin) / "pelmora-modem-sim").string()),
                {"--link", QString::fromStdString((Dir / "com2").string()), "--product", "STRATA56", "--boot-model",
                 "P56B", "--main-model", "P56M", "--country", "000", "--save-hex",
                 QString::fromStdString((Dir / "received").string())});
    ASSERT_TRUE(Modem.waitForStarted(5000));
    ASSERT_TRUE(QTest::qWaitFor([this] { return fs::exists(Dir / "com2"); }, 5000));
  }

  fs::path Dir;
  fs::path OldCwd;
  QProcess Modem;
};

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

  QtEventLoop loop;
  QtSerialDeviceFactory devices({(Dir / "absent1").string(), (Dir / "com2").string(), (Dir / "absent3").string(),
                                 (Dir / "absent4").string()});
  QtFrontEnd front(loop);
  FlashApplication app(loop, devices, front, program, {});
  front.Attach(app.Form());
  front.ShowMainWindow();
  MainWindow& window = *front.Window();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  app.Show();

  auto* flash = qobject_cast<QPushButton*>(window.ControlWidget("Button2"));
  auto* memo = qobject_cast<QPlainTextEdit*>(window.ControlWidget("Memo1"));
  ASSERT_NE(flash, nullptr);
  ASSERT_NE(memo, nullptr);

  // The search: the popup is up until the modem has been found and "&FLASH!" is offered.
  ASSERT_TRUE(QTest::qWaitFor([&] { return front.Popup() != nullptr; }, 10000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return flash->isEnabled() && front.Popup() == nullptr; }, 30000))
      << memo->toPlainText().toStdString();
  EXPECT_EQ(qobject_cast<QLineEdit*>(window.ControlWidget("Edit2"))->text(), QStringLiteral("STRATA56 modem found."));
  EXPECT_TRUE(qobject_cast<QCheckBox*>(window.ControlWidget("CheckBox2"))->isChecked());

  QTest::mouseClick(flash, Qt::LeftButton);
  // During the run the buttons are off and the gauge comes up.
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.ControlWidget("Gauge1")->isVisible(); }, 30000));
  EXPECT_FALSE(flash->isEnabled());
  EXPECT_FALSE(window.ControlWidget("Button4")->isEnabled());
  ASSERT_TRUE(QTest::qWaitFor([&] { return memo->document()->lastBlock().text() == "Complete."; }, 120000))
      << memo->toPlainText().toStdString();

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
  EXPECT_FALSE(flash->isEnabled());
  EXPECT_FALSE(window.ControlWidget("Label9")->isVisible());
  EXPECT_FALSE(window.ControlWidget("Gauge1")->isVisible());
  EXPECT_EQ(qobject_cast<GaugeWidget*>(window.ControlWidget("Gauge1"))->Progress(), 0);
  for (const char* box : {"CheckBox1", "CheckBox2", "CheckBox3", "CheckBox4"}) {
    EXPECT_FALSE(window.ControlWidget(box)->isEnabled()) << box;
  }
  EXPECT_EQ(memo->verticalScrollBar()->value(), memo->verticalScrollBar()->maximum());

  // The modem got both files byte for byte.
  EXPECT_EQ(ReadFile(Dir / "received" / "boot.hex"), bootHex);
  EXPECT_EQ(ReadFile(Dir / "received" / "main.hex"), mainHex);

  // "&Quit" ends the program.
  QTest::mouseClick(window.ControlWidget("Button1"), Qt::LeftButton);
  EXPECT_TRUE(app.Form().Closed());
  EXPECT_TRUE(loop.Closing());
  EXPECT_FALSE(window.isVisible());
}

}  // namespace
