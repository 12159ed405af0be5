// The COM port on a real line: Windows' COM1 is pelmora-modem-sim's pseudo-terminal (named by
// com_line_test.sh, which runs this program under Wine), opened through ComDevices as the flash
// program opens it. The tests run in order against one simulator: an exchange with receive flow
// control, an upload the loader saves, and an upload queued just before the close.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/serial/ascii_protocol.h"
#include "platform/serial/com_port.h"
#include "platform/win32/com_devices.h"
#include "platform/win32/win32_event_loop.h"
#include "tests/platform/serial/temp_file.h"
#include "tests/tools/hex_text.h"

namespace {

// The simulator's answer to ATI3, as com_line_test.sh starts it.
const std::string Product(20000, 'p');

std::string HexDir() {
  const char* dir = std::getenv("PELMORA_SIM_HEX_DIR");
  return dir != nullptr ? dir : "";
}

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class ComLine : public testing::Test {
 protected:
  ComLine() : Devices(Loop, {"COM1", "", "", ""}), Port(Loop, Devices) {}

  bool RunUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
    const std::int64_t end = Loop.NowMs() + timeoutMs;
    while (!done() && Loop.NowMs() < end) {
      Loop.ProcessMessages();
      if (!done()) Loop.WaitUntil(std::min(end, Loop.NowMs() + 20));
    }
    return done();
  }
  std::string Drain() {
    std::string out;
    while (Port.InBuffUsed() > 0) out += Port.GetChar();
    return out;
  }
  // Reads until text has come, and returns all that came.
  std::string ReadUntil(const std::string& text, int timeoutMs = 5000) {
    std::string got;
    RunUntil([&] {
      got += Drain();
      return got.find(text) != std::string::npos;
    }, timeoutMs);
    return got;
  }
  void EnterLoader() {
    Port.PutString("ATGBOOT5\r");
    Port.PutString("AT{A}\r");
    const std::string got = ReadUntil("Prog HEX");
    ASSERT_NE(got.find("Prog HEX"), std::string::npos) << got.substr(0, 200);
  }

  Win32EventLoop Loop;
  ComDevices Devices;
  ComPort Port;
};

TEST_F(ComLine, ExchangeAndReceiveFlowControl) {
  ASSERT_FALSE(HexDir().empty()) << "run by com_line_test.sh";
  int errors = 0;
  Port.OnLineError = [&](const std::string&) { ++errors; };
  Port.PutString("AT\r");
  ASSERT_TRUE(RunUntil([&] { return Port.InBuffUsed() >= 9; }));
  EXPECT_EQ(Drain(), "AT\r\r\nOK\r\n");

  // Far more than the receive buffer holds: it fills to its limit, and nothing is lost.
  Port.PutString("ATI3\r");
  RunUntil([] { return false; }, 2500);
  EXPECT_GE(Port.InBuffUsed(), ComPort::BufferFull);
  EXPECT_LE(Port.InBuffUsed(), ComPort::InSize);
  const std::string answer = ReadUntil("OK\r\n");
  EXPECT_TRUE(answer == "ATI3\r\r\n" + Product + "\r\n\r\nOK\r\n") << answer.size() << " bytes: " << answer.substr(0, 40);
  EXPECT_EQ(errors, 0);
}

// About 20 KB through the file transfer, which waits on the line's word that it has room and
// finishes once it has drained; the loader's own copy is the verdict.
TEST_F(ComLine, UploadReachesTheLoaderWhole) {
  EnterLoader();
  AsciiProtocol protocol(Loop, Port);
  const std::string hex = HexFile(8000);
  ASSERT_GT(hex.size(), 20000u);
  TempFile file(hex);
  int drained = 0;
  Port.OnOutputDrained = [&] { ++drained; };
  std::vector<int> finishes;
  std::size_t sent = 0;
  protocol.OnProtocolStatus = [&](std::size_t n) { sent += n; };
  protocol.OnProtocolFinish = [&](int code) { finishes.push_back(code); };
  protocol.FileMask = file.Path;
  protocol.StartTransmit();
  ASSERT_TRUE(RunUntil([&] { return !finishes.empty(); }, 20000));
  EXPECT_EQ(finishes, std::vector<int>{0});
  EXPECT_EQ(sent, hex.size());
  EXPECT_GT(drained, 0);
  EXPECT_EQ(Port.OutBuffUsed(), 0u);
  const std::string verdict = ReadUntil("Program was successful");
  EXPECT_NE(verdict.find("Program was successful"), std::string::npos) << verdict.substr(0, 200);
  const std::string saved = FileText(HexDir() + "/boot.hex");
  EXPECT_TRUE(saved == hex) << saved.size() << " of " << hex.size() << " bytes";
}

// The whole upload handed over at once and the port closed at once: the close lets it all out.
TEST_F(ComLine, AnUploadQueuedBeforeTheCloseReachesTheLoader) {
  EnterLoader();
  const std::string hex = HexFile(6000);
  Port.PutString(hex);
  EXPECT_GT(Port.OutBuffUsed(), 0u);
  const auto started = std::chrono::steady_clock::now();
  Port.SetOpen(false);
  // Its line time at 115200 baud and 200 ms more, at most.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(hex.size() * 10 * 1000 / 115200 + 400));
  const std::string path = HexDir() + "/main.hex";
  std::string saved;
  for (int i = 0; i < 100 && saved.size() < hex.size(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    saved = FileText(path);
  }
  EXPECT_TRUE(saved == hex) << saved.size() << " of " << hex.size() << " bytes";
}

}  // namespace
