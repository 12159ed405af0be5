// The Qt serial line against pelmora-modem-sim on a pseudo-terminal: opening and its refusals,
// an exchange through the port component, receive flow control, a close that lets the queue out,
// an upload the loader gives up on, and a line that drops.
#include "platform/qt/qt_serial_device.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <termios.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>
#include <string>
#include <thread>

#include "platform/exceptions.h"
#include "platform/qt/qt_event_loop.h"
#include "platform/serial/ascii_protocol.h"
#include "platform/serial/com_port.h"
#include "platform/serial/serial_open_error.h"
#include "tests/platform/serial/temp_file.h"
#include "tests/tools/hex_text.h"
#include "tests/tools/modem_sim_process.h"
#include "tests/support/child_process.h"

namespace {

class QtSerialTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "qt_serial_device_test";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr) App = new QCoreApplication(argc, argv);
    // Lock files of our own: the machine's /var/lock is shared with every other program.
    static const std::string locks = std::filesystem::temp_directory_path().string() + "/pelmora-qt-locks-" + std::to_string(::getpid());
    std::filesystem::create_directories(locks);
    ::setenv("PELMORA_LOCK_DIR", locks.c_str(), 1);
  }
  static void TearDownTestSuite() {
    if (const char* dir = std::getenv("PELMORA_LOCK_DIR")) std::filesystem::remove_all(dir);
    ::unsetenv("PELMORA_LOCK_DIR");
  }

  // Runs the loop until done() or timeoutMs.
  bool RunUntil(QtEventLoop& loop, const std::function<bool()>& done, int timeoutMs = 3000) {
    const std::int64_t end = loop.NowMs() + timeoutMs;
    while (!done() && loop.NowMs() < end) {
      loop.ProcessMessages();
      if (!done()) loop.WaitUntil(std::min(end, loop.NowMs() + 20));
    }
    return done();
  }
  std::string Drain(ComPort& port) {
    std::string out;
    while (port.InBuffUsed() > 0) out += port.GetChar();
    return out;
  }

  static QCoreApplication* App;
};

QCoreApplication* QtSerialTest::App = nullptr;

std::string OpenError(QtSerialDeviceFactory& devices, int n) {
  try {
    devices.Open(n, SerialSettings{});
  } catch (const Exception& e) {
    return e.what();
  }
  return "";
}

TEST_F(QtSerialTest, RefusalsSayWhichPortAndWhy) {
  ModemSimProcess sim({});
  ASSERT_TRUE(sim.WaitForLink());
  QtSerialDeviceFactory devices({sim.Link, sim.Dir + "/missing", "", ""});
  EXPECT_EQ(OpenError(devices, 2), "cannot open COM2 (" + sim.Dir + "/missing): the device does not exist");
  EXPECT_NE(OpenError(devices, 5).find("COM5"), std::string::npos);
  auto first = devices.Open(1, SerialSettings{});
  const std::string busy = OpenError(devices, 1);
  EXPECT_NE(busy.find("busy"), std::string::npos) << busy;
  EXPECT_NE(busy.find(sim.Link), std::string::npos) << busy;
  EXPECT_EQ(devices.PathOf(3), "/dev/ttyS2");
}

// One device reached by two paths is one port: the later COM number is refused, kind and reason.
TEST_F(QtSerialTest, TheSameDeviceUnderTwoNumbersIsOpenedOnce) {
  ModemSimProcess sim({});
  ASSERT_TRUE(sim.WaitForLink());
  const std::string real = std::filesystem::read_symlink(sim.Link).string();
  QtSerialDeviceFactory devices({"", sim.Link, sim.Dir + "/missing", real});
  EXPECT_EQ(devices.SameDeviceAs(4), 2);
  EXPECT_EQ(devices.SameDeviceAs(2), 0);
  try {
    devices.Open(4, SerialSettings{});
    ADD_FAILURE() << "COM4 opened";
  } catch (const SerialOpenError& e) {
    EXPECT_EQ(e.Kind(), SerialOpenFailure::SameDevice);
    EXPECT_EQ(e.Reason(), "the same device as COM2");
    EXPECT_EQ(std::string(e.what()), "cannot open COM4 (" + real + "): the same device as COM2");
  }
  try {
    devices.Open(3, SerialSettings{});
    ADD_FAILURE() << "COM3 opened";
  } catch (const SerialOpenError& e) {
    EXPECT_EQ(e.Kind(), SerialOpenFailure::Missing);
  }
  EXPECT_NE(devices.Open(2, SerialSettings{}), nullptr);
}

// A command queued just before the port closes still reaches the far end.
TEST_F(QtSerialTest, ACommandQueuedBeforeACloseReachesThePeer) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  termios raw{};
  ::tcgetattr(master, &raw);
  ::cfmakeraw(&raw);
  ::tcsetattr(master, TCSANOW, &raw);
  QtEventLoop loop;
  QtSerialDeviceFactory devices({::ptsname(master), "", "", ""});
  ComPort port(loop, devices);
  const std::string command = std::string(30000, 'x') + "ATI3\r";
  std::string got;
  std::thread reader([&] {
    char buffer[4096];
    pollfd p{master, POLLIN, 0};
    while (got.size() < command.size() && ::poll(&p, 1, 2000) > 0) {
      const ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, static_cast<std::size_t>(n));
    }
  });
  port.PutString(command);
  port.SetOpen(false);
  reader.join();
  ::close(master);
  EXPECT_EQ(got.size(), command.size());
  EXPECT_TRUE(got == command);
}

// Opens path as COM1 in a child process that has given up root (root ignores file modes) and
// returns the refusal text.
std::string OpenErrorWithoutRoot(const std::string& path) {
  return RunAsNobody([&] {
    QtSerialDeviceFactory devices({path, "", "", ""});
    return OpenError(devices, 1);
  });
}

TEST_F(QtSerialTest, PermissionRefusalNamesTheDialoutGroup) {
  ModemSimProcess sim({});
  const std::string locked = sim.Dir + "/locked";
  {
    std::FILE* f = std::fopen(locked.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  ::chmod(sim.Dir.c_str(), 0755);
  ::chmod(locked.c_str(), 0);
  const std::string text = OpenErrorWithoutRoot(locked);
  EXPECT_NE(text.find("cannot open COM1 (" + locked + "): permission denied"), std::string::npos) << text;
  EXPECT_NE(text.find("dialout"), std::string::npos) << text;
}

TEST_F(QtSerialTest, ExchangeAndReceiveFlowControl) {
  const std::string product(20000, 'p');
  ModemSimProcess sim({"--product", product});
  ASSERT_TRUE(sim.WaitForLink());
  QtEventLoop loop;
  QtSerialDeviceFactory devices({sim.Link, "", "", ""});
  ComPort port(loop, devices);
  port.PutString("AT\r");
  ASSERT_TRUE(RunUntil(loop, [&] { return port.InBuffUsed() >= 9; }));
  EXPECT_EQ(Drain(port), "AT\r\r\nOK\r\n");
  EXPECT_EQ(port.OutBuffUsed(), 0u);

  // Far more than the receive buffer holds: it fills to its limit, and nothing is lost.
  port.PutString("ATI3\r");
  RunUntil(loop, [] { return false; }, 1000);
  EXPECT_GE(port.InBuffUsed(), ComPort::BufferFull);
  EXPECT_LE(port.InBuffUsed(), ComPort::InSize);
  std::string got;
  RunUntil(loop, [&] {
    got += Drain(port);
    return got.find("OK\r\n") != std::string::npos;
  }, 5000);
  EXPECT_EQ(got, "ATI3\r\r\n" + product + "\r\n\r\nOK\r\n");
}

// A whole upload through the file transfer on the real line, the simulator taking the text at the
// line rate and holding its CTS low now and then while it programs.
TEST_F(QtSerialTest, UploadThroughTheFileTransfer) {
  const std::string dir = std::filesystem::temp_directory_path().string() + "/pelmora-qt-upload-" + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  ModemSimProcess sim({"--start", "corrupt", "--pace", "--cts-hold", "4000:200", "--save-hex", dir});
  ASSERT_TRUE(sim.WaitForLink());
  QtEventLoop loop;
  QtSerialDeviceFactory devices({sim.Link, "", "", ""});
  ComPort port(loop, devices);
  AsciiProtocol protocol(loop, port);
  const std::string hex = HexFile(8000);
  TempFile file(hex);
  std::vector<int> finishes;
  std::size_t sent = 0;
  protocol.OnProtocolStatus = [&](std::size_t n) { sent += n; };
  protocol.OnProtocolFinish = [&](int code) { finishes.push_back(code); };
  port.PutString("AT{A}\r");
  std::string got;
  ASSERT_TRUE(RunUntil(loop, [&] {
    got += Drain(port);
    return got.find("Prog HEX") != std::string::npos;
  }));
  protocol.FileMask = file.Path;
  protocol.StartTransmit();
  ASSERT_TRUE(RunUntil(loop, [&] { return !finishes.empty(); }, 20000));
  EXPECT_EQ(finishes, std::vector<int>{0});
  EXPECT_EQ(sent, hex.size());
  got.clear();
  EXPECT_TRUE(RunUntil(loop, [&] {
    got += Drain(port);
    return got.find("Program was successful") != std::string::npos;
  }));
  sim.Stop();
  std::ifstream saved(dir + "/boot.hex", std::ios::binary);
  const std::string received((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(received == hex) << received.size() << " of " << hex.size() << " bytes";
  std::filesystem::remove_all(dir);
}

// The loader gives up in the middle of an upload on the real line: the cancelled transfer ends
// its cut line, so the next command reaches the simulator's loader as a command. What the pty's
// far side had already taken in still lands at the prompt (no purge reaches it), but nothing of
// what this side held.
TEST_F(QtSerialTest, ACancelledUploadLeavesTheLoaderAClearLine) {
  const std::string dir = std::filesystem::temp_directory_path().string() + "/pelmora-qt-cancel-" + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  const std::string accountFile = dir + "/account.json";
  ModemSimProcess sim({"--start", "corrupt", "--pace", "--cts-hold", "3000:5000", "--rx-timeout", "500", "--account", accountFile});
  ASSERT_TRUE(sim.WaitForLink());
  QtEventLoop loop;
  QtSerialDeviceFactory devices({sim.Link, "", "", ""});
  ComPort port(loop, devices);
  AsciiProtocol protocol(loop, port);
  const std::string hex = HexFile(60000);
  TempFile file(hex);
  std::vector<int> finishes;
  protocol.OnProtocolFinish = [&](int code) { finishes.push_back(code); };
  const std::uint16_t gaveUp = port.AddDataTrigger("No RX data timeout", true);
  std::size_t pendingAtCancel = 0;
  port.OnTriggerData = [&](std::uint16_t handle) {
    if (handle != gaveUp) return;
    pendingAtCancel = port.OutBuffUsed();
    protocol.CancelTransmit();
  };
  port.PutString("AT{A}\r");
  std::string got;
  ASSERT_TRUE(RunUntil(loop, [&] {
    got += Drain(port);
    return got.find("Prog HEX") != std::string::npos;
  }));
  protocol.FileMask = file.Path;
  protocol.StartTransmit();
  ASSERT_TRUE(RunUntil(loop, [&] { return !finishes.empty(); }, 20000));
  EXPECT_EQ(finishes, std::vector<int>{AsciiProtocol::ErrorCancelled});
  port.PutString("ATGM\r");
  got.clear();
  EXPECT_TRUE(RunUntil(loop, [&] {
    got += Drain(port);
    return got.find("Corrupt") != std::string::npos;
  }, 10000)) << got.substr(got.size() > 300 ? got.size() - 300 : 0);
  sim.Stop();
  EXPECT_NE(sim.StderrText().find("modem-sim: < ATGM\n"), std::string::npos);
  std::ifstream in(accountFile);
  const std::string account((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(account.find(R"("boot":"partial")"), std::string::npos) << account;
  // Without the purge everything this side still held would follow (a record is 45 bytes here).
  const std::string key = R"("records_at_prompt":)";
  ASSERT_NE(account.find(key), std::string::npos) << account;
  const std::size_t atPrompt = std::stoul(account.substr(account.find(key) + key.size()));
  EXPECT_LT(atPrompt * 45, pendingAtCancel) << account;
  EXPECT_LT(protocol.BytesDrained(), protocol.BytesHanded());
  std::filesystem::remove_all(dir);
}

double CpuSeconds() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

TEST_F(QtSerialTest, DroppedLineIsReportedOnceAndDoesNotSpin) {
  ModemSimProcess sim({"--drop-after", "3"});
  ASSERT_TRUE(sim.WaitForLink());
  QtEventLoop loop;
  QtSerialDeviceFactory devices({sim.Link, "", "", ""});
  ComPort port(loop, devices);
  int failures = 0;
  std::string why;
  port.OnLineError = [&](const std::string& text) {
    ++failures;
    why = text;
  };
  port.PutString("AT\r");
  ASSERT_TRUE(RunUntil(loop, [&] { return failures > 0; }));
  const double before = CpuSeconds();
  RunUntil(loop, [] { return false; }, 500);
  // A device left open after its read error raises it again and again at full speed.
  EXPECT_LT(CpuSeconds() - before, 0.25);
  EXPECT_EQ(failures, 1);
  EXPECT_EQ(why, "COM1 (" + sim.Link + "): the device closed the line (hang-up)");
  try {
    port.PutString("AT\r");
    ADD_FAILURE() << "a dropped line took a command";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()), why);
  }
}

}  // namespace
