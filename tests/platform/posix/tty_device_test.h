#pragma once
// The tty line against pelmora-modem-sim on a pseudo-terminal, on each loop that serves it (poll
// for the headless run, Qt under the window): a command queued before a close, an exchange through
// the port component with receive flow control, an upload the loader takes and one it gives up
// on, and a line that drops. Instantiated per loop with a factory, as the loop contracts are:
//   using Loop = ...;  // an EventLoop and an FdWatcher
//   static std::unique_ptr<Loop> Make();
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/tty_devices.h"
#include "platform/serial/ascii_protocol.h"
#include "platform/serial/com_port.h"
#include "platform/exceptions.h"
#include "tests/platform/serial/temp_file.h"
#include "tests/tools/hex_text.h"
#include "tests/tools/modem_sim_process.h"

// Lock files of the suite's own: the machine's /var/lock is shared with every other program.
struct OwnLockDirectory {
  static void Make() {
    static const std::string locks =
        std::filesystem::temp_directory_path().string() + "/pelmora-tty-locks-" + std::to_string(::getpid());
    std::filesystem::create_directories(locks);
    ::setenv("PELMORA_LOCK_DIR", locks.c_str(), 1);
  }
  static void Remove() {
    if (const char* dir = std::getenv("PELMORA_LOCK_DIR")) std::filesystem::remove_all(dir);
    ::unsetenv("PELMORA_LOCK_DIR");
  }
};

inline double CpuSeconds() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

template <typename Factory>
class TtyDeviceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { OwnLockDirectory::Make(); }
  static void TearDownTestSuite() { OwnLockDirectory::Remove(); }

  TtyDeviceTest() : Loop(Factory::Make()) {}

  // Runs the loop until done() or timeoutMs.
  bool RunUntil(const std::function<bool()>& done, int timeoutMs = 3000) {
    const std::int64_t end = Loop->NowMs() + timeoutMs;
    while (!done() && Loop->NowMs() < end) {
      Loop->ProcessMessages();
      if (!done()) Loop->WaitUntil(std::min(end, Loop->NowMs() + 20));
    }
    return done();
  }
  std::string Drain(ComPort& port) {
    std::string out;
    while (port.InBuffUsed() > 0) out += port.GetChar();
    return out;
  }

  std::unique_ptr<typename Factory::Loop> Loop;
};

TYPED_TEST_SUITE_P(TtyDeviceTest);

// A command queued just before the port closes still reaches the far end.
TYPED_TEST_P(TtyDeviceTest, ACommandQueuedBeforeACloseReachesThePeer) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  termios raw{};
  ::tcgetattr(master, &raw);
  ::cfmakeraw(&raw);
  ::tcsetattr(master, TCSANOW, &raw);
  auto& loop = *this->Loop;
  TtyDevices devices(loop, loop, {::ptsname(master), "", "", ""});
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

// The upload waits on the line's word that it can take more: none while the far end takes
// nothing, and one as soon as it reads.
TYPED_TEST_P(TtyDeviceTest, TheLineSaysWhenItHasRoom) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  termios raw{};
  ::tcgetattr(master, &raw);
  ::cfmakeraw(&raw);
  ::tcsetattr(master, TCSANOW, &raw);
  auto& loop = *this->Loop;
  TtyDevices devices(loop, loop, {::ptsname(master), "", "", ""});
  ComPort port(loop, devices);
  int rooms = 0;
  port.OnOutputRoom = [&] { ++rooms; };
  port.OnOutputDrained = [&] { ++rooms; };
  // More than the pty holds: the rest waits in the port.
  port.PutString(std::string(1 << 20, 'r'));
  this->RunUntil([] { return false; }, 200);
  ASSERT_GT(port.OutBuffUsed(), 0u);
  ASSERT_TRUE(port.AskForRoom());
  this->RunUntil([] { return false; }, 300);
  EXPECT_EQ(rooms, 0) << "room reported while the far end took nothing";
  std::atomic<bool> readerDone = false;
  std::thread reader([&] {
    char buffer[4096];
    std::size_t got = 0;
    pollfd p{master, POLLIN, 0};
    while (got < 65536 && ::poll(&p, 1, 2000) > 0) {
      const ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    readerDone = true;
  });
  EXPECT_TRUE(this->RunUntil([&] { return rooms > 0 && readerDone; }));
  reader.join();
  port.PurgeOutput();
  port.SetOpen(false);
  ::close(master);
}

TYPED_TEST_P(TtyDeviceTest, ExchangeAndReceiveFlowControl) {
  const std::string product(20000, 'p');
  ModemSimProcess sim({"--product", product});
  ASSERT_TRUE(sim.WaitForLink());
  auto& loop = *this->Loop;
  TtyDevices devices(loop, loop, {sim.Link, "", "", ""});
  ComPort port(loop, devices);
  port.PutString("AT\r");
  ASSERT_TRUE(this->RunUntil([&] { return port.InBuffUsed() >= 9; }));
  EXPECT_EQ(this->Drain(port), "AT\r\r\nOK\r\n");
  EXPECT_EQ(port.OutBuffUsed(), 0u);

  // Far more than the receive buffer holds: it fills to its limit, and nothing is lost.
  port.PutString("ATI3\r");
  this->RunUntil([] { return false; }, 1000);
  EXPECT_GE(port.InBuffUsed(), ComPort::BufferFull);
  EXPECT_LE(port.InBuffUsed(), ComPort::InSize);
  std::string got;
  this->RunUntil([&] {
    got += this->Drain(port);
    return got.find("OK\r\n") != std::string::npos;
  }, 5000);
  EXPECT_EQ(got, "ATI3\r\r\n" + product + "\r\n\r\nOK\r\n");
}

// A whole upload through the file transfer on the real line, the simulator taking the text at the
// line rate and holding its CTS low now and then while it programs.
TYPED_TEST_P(TtyDeviceTest, UploadThroughTheFileTransfer) {
  const std::string dir = std::filesystem::temp_directory_path().string() + "/pelmora-qt-upload-" + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  ModemSimProcess sim({"--start", "corrupt", "--pace", "--cts-hold", "4000:200", "--save-hex", dir});
  ASSERT_TRUE(sim.WaitForLink());
  auto& loop = *this->Loop;
  TtyDevices devices(loop, loop, {sim.Link, "", "", ""});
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
  ASSERT_TRUE(this->RunUntil([&] {
    got += this->Drain(port);
    return got.find("Prog HEX") != std::string::npos;
  }));
  protocol.FileMask = file.Path;
  protocol.StartTransmit();
  ASSERT_TRUE(this->RunUntil([&] { return !finishes.empty(); }, 20000));
  EXPECT_EQ(finishes, std::vector<int>{0});
  EXPECT_EQ(sent, hex.size());
  got.clear();
  EXPECT_TRUE(this->RunUntil([&] {
    got += this->Drain(port);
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
TYPED_TEST_P(TtyDeviceTest, ACancelledUploadLeavesTheLoaderAClearLine) {
  const std::string dir = std::filesystem::temp_directory_path().string() + "/pelmora-qt-cancel-" + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  const std::string accountFile = dir + "/account.json";
  ModemSimProcess sim({"--start", "corrupt", "--pace", "--cts-hold", "3000:5000", "--rx-timeout", "500", "--account", accountFile});
  ASSERT_TRUE(sim.WaitForLink());
  auto& loop = *this->Loop;
  TtyDevices devices(loop, loop, {sim.Link, "", "", ""});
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
  ASSERT_TRUE(this->RunUntil([&] {
    got += this->Drain(port);
    return got.find("Prog HEX") != std::string::npos;
  }));
  protocol.FileMask = file.Path;
  protocol.StartTransmit();
  ASSERT_TRUE(this->RunUntil([&] { return !finishes.empty(); }, 20000));
  EXPECT_EQ(finishes, std::vector<int>{AsciiProtocol::ErrorCancelled});
  port.PutString("ATGM\r");
  got.clear();
  EXPECT_TRUE(this->RunUntil([&] {
    got += this->Drain(port);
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

TYPED_TEST_P(TtyDeviceTest, DroppedLineIsReportedOnceAndDoesNotSpin) {
  ModemSimProcess sim({"--drop-after", "3"});
  ASSERT_TRUE(sim.WaitForLink());
  auto& loop = *this->Loop;
  TtyDevices devices(loop, loop, {sim.Link, "", "", ""});
  ComPort port(loop, devices);
  int failures = 0;
  std::string why;
  port.OnLineError = [&](const std::string& text) {
    ++failures;
    why = text;
  };
  port.PutString("AT\r");
  ASSERT_TRUE(this->RunUntil([&] { return failures > 0; }));
  const double before = CpuSeconds();
  this->RunUntil([] { return false; }, 500);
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

REGISTER_TYPED_TEST_SUITE_P(TtyDeviceTest, ACommandQueuedBeforeACloseReachesThePeer, TheLineSaysWhenItHasRoom, ExchangeAndReceiveFlowControl,
                            UploadThroughTheFileTransfer, ACancelledUploadLeavesTheLoaderAClearLine,
                            DroppedLineIsReportedOnceAndDoesNotSpin);
