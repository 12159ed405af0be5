// pelmora-modem-sim on a real pseudo-terminal, opened the way a serial program opens a port.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/tools/hex_text.h"
#include "tests/tools/modem_sim_process.h"

namespace {

// The host's side: a raw 115200 8N1 line on the link path.
class HostLine {
 public:
  // A failed open leaves Fd negative for the caller to check. O_NONBLOCK keeps write and read from
  // hanging, so Send and ReadUntil can bound their waits with poll; O_NOCTTY keeps the
  // pseudo-terminal from becoming the test's controlling terminal.
  explicit HostLine(const std::string& path) {
    Fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (Fd < 0) return;
    termios t{};
    ::tcgetattr(Fd, &t);
    ::cfmakeraw(&t);
    ::cfsetspeed(&t, B115200);
    ::tcsetattr(Fd, TCSANOW, &t);
  }
  ~HostLine() {
    if (Fd >= 0) ::close(Fd);
  }
  // Returns true once write has taken the whole of s; a short write goes on from done. False means
  // a write error or no room for 5 s, and part of s may already be on the line by then.
  bool Send(const std::string& s) {
    std::size_t done = 0;
    while (done < s.size()) {
      const ssize_t n = ::write(Fd, s.data() + done, s.size() - done);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
        continue;
      }
      if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
      // The terminal's buffer is full or the call was interrupted. The 5 s start afresh at each
      // wait, so they limit a stall and not the length of a whole upload.
      pollfd p{Fd, POLLOUT, 0};
      if (::poll(&p, 1, 5000) <= 0) return false;
    }
    return true;
  }
  // Reads until want appears or timeoutMs passes; returns everything read.
  std::string ReadUntil(const std::string& want, int timeoutMs = 3000) {
    std::string got;
    // One deadline for the whole call: each poll waits only for what is left of it, so bytes that
    // trickle in cannot stretch the wait.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Searching everything read so far finds want even when it is split over two reads. Bytes that
    // follow want in the same read are returned as well, and a later call will not see them.
    while (got.find(want) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd p{Fd, POLLIN, 0};
      // A timeout leaves Failed as it was; the caller tells it from the returned text, which lacks
      // want.
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
      char buffer[4096];
      const ssize_t n = ::read(Fd, buffer, sizeof buffer);
      // Poll reported the line ready, yet nothing could be read: end of file or an error, as after
      // a hang-up. This is what sets Failed.
      if (n <= 0) {
        Failed = true;
        break;
      }
      got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
  }
  int Fd = -1;
  // Set by ReadUntil and not cleared again, so a new HostLine is needed after a drop. Send reports
  // its failures by its result instead.
  bool Failed = false;
};

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(ModemSimTest, AnswersOnThePtyAcrossReopensAndCleansUp) {
  ModemSimProcess sim({"--product", "Strata Sim"});
  ASSERT_TRUE(sim.WaitForLink()) << sim.StderrText();
  for (int open = 0; open < 3; ++open) {
    // Closed by its destructor at the end of each pass, so the next pass really opens the port
    // anew.
    HostLine host(sim.Link);
    ASSERT_GE(host.Fd, 0);
    ASSERT_TRUE(host.Send("AT\r"));
    EXPECT_TRUE(Contains(host.ReadUntil("OK\r\n"), "OK\r\n"));
  }
  HostLine host(sim.Link);
  host.Send("ATI3\r");
  EXPECT_TRUE(Contains(host.ReadUntil("OK\r\n"), "Strata Sim"));
  // Stop waits for the process to exit, so the link and the log are looked at after its last
  // write. The host still has the port open here.
  EXPECT_EQ(sim.Stop(), 0);
  struct stat st {};
  // lstat looks at the link itself; stat would also fail on a link that dangles, and a leftover
  // one would go unseen.
  EXPECT_NE(::lstat(sim.Link.c_str(), &st), 0) << "the link was left behind";
  EXPECT_TRUE(Contains(sim.StderrText(), "ATI3"));
}

// True once the simulator's log holds text, within timeoutMs.
bool WaitForLog(const ModemSimProcess& sim, const std::string& text, int timeoutMs = 10000) {
  for (int waited = 0; waited < timeoutMs; waited += 10) {
    if (Contains(sim.StderrText(), text)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// A late answer that comes while the program has the port closed must not greet its next open.
// The port closes as soon as the simulator has the command, long before the answer is due; the
// simulator's log says when the answer went out to nobody.
TEST(ModemSimTest, OutputWhilePortClosedIsLost) {
  ModemSimProcess sim({"--late", "AT:3000"});
  ASSERT_TRUE(sim.WaitForLink());
  {
    HostLine host(sim.Link);
    host.Send("AT\r");
    ASSERT_TRUE(WaitForLog(sim, "< AT\n")) << sim.StderrText();
    // Not yet answered: the answer is late.
    EXPECT_FALSE(Contains(host.ReadUntil("OK", 300), "OK"));
  }
  ASSERT_TRUE(WaitForLog(sim, "lost, the port is closed: \\x0d\\x0aOK")) << sim.StderrText();
  HostLine host(sim.Link);
  host.Send("ATI3\r");
  const std::string got = host.ReadUntil("OK", 5000);
  const std::size_t echo = got.find("ATI3\r");
  ASSERT_NE(echo, std::string::npos) << got;
  EXPECT_NE(got.find("OK", echo), std::string::npos) << got;
  EXPECT_EQ(got.find("OK"), got.find("OK", echo)) << "the lost answer came through: " << got;
}

// A fault is named as the user writes the command: any case, the country query without its number.
TEST(ModemSimTest, FaultsTakeTheCommandAsWritten) {
  {
    ModemSimProcess sim({"--silent-on", "aty"});
    ASSERT_TRUE(sim.WaitForLink()) << sim.StderrText();
    HostLine host(sim.Link);
    host.Send("ATY14\r");
    EXPECT_FALSE(Contains(host.ReadUntil("OK", 500), "OK"));
    host.Send("AT\r");
    EXPECT_TRUE(Contains(host.ReadUntil("OK", 2000), "OK"));
  }
  ModemSimProcess sim({"--error-on", "at{a}", "--start", "corrupt"});
  ASSERT_TRUE(sim.WaitForLink()) << sim.StderrText();
  HostLine host(sim.Link);
  host.Send("AT{A}\r");
  const std::string answer = host.ReadUntil("ERROR", 2000);
  EXPECT_TRUE(Contains(answer, "ERROR")) << answer;
  EXPECT_FALSE(Contains(answer, "Prog HEX")) << answer;
}

// A file that cannot be opened gives an empty string, so a missing file shows up as a failed
// comparison.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

TEST(ModemSimTest, SavesEachUploadExactly) {
  // The process id keeps test processes that run at the same time out of each other's folders.
  const std::string dir = std::filesystem::temp_directory_path().string() + "/pelmora-sim-hex-" + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  ModemSimProcess sim({"--start", "corrupt", "--save-hex", dir, "--pace"});
  ASSERT_TRUE(sim.WaitForLink()) << sim.StderrText();
  HostLine host(sim.Link);
  // 3000 bytes make 188 data records (187 full ones and one of 8 bytes) and the end record. The
  // second file ends its lines with a bare "\n", so a save that changed line ends would not match.
  const std::string boot = HexFile(3000);
  const std::string main = HexFile(500, "\n");
  for (const std::string* hex : {&boot, &main}) {
    host.Send("AT{A}\r");
    ASSERT_TRUE(Contains(host.ReadUntil("Prog HEX"), "Prog HEX"));
    ASSERT_TRUE(host.Send(*hex));
    // The verdict comes ahead of the prompt, so waiting for the prompt collects both, and the next
    // AT{A} is not sent into a running upload.
    EXPECT_TRUE(Contains(host.ReadUntil("Boot>", 10000), "Program was successful"));
  }
  host.Send("ATGM\r");
  EXPECT_TRUE(Contains(host.ReadUntil("Code"), "Starting Modem Code"));
  EXPECT_EQ(sim.Stop(), 0);
  // Compared inside EXPECT_TRUE, so a mismatch does not print both files in full.
  EXPECT_TRUE(ReadFile(dir + "/boot.hex") == boot);
  EXPECT_TRUE(ReadFile(dir + "/main.hex") == main);
  EXPECT_TRUE(Contains(sim.StderrText(), "upload 1: " + std::to_string(boot.size()) + " bytes")) << sim.StderrText();
  std::filesystem::remove_all(dir);
}

// The account file follows the modem through a session, says what it holds when its words lie,
// and is left as the modem was when it is stopped; never half written, no temporary file behind.
TEST(ModemSimTest, KeepsItsAccountFileUpToDate) {
  const std::string dir = std::filesystem::temp_directory_path().string() + "/pelmora-sim-account-" + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  const std::string file = dir + "/account.json";
  ModemSimProcess sim({"--start", "corrupt", "--verdict", "fail", "--faulty-upload", "1", "--account", file});
  ASSERT_TRUE(sim.WaitForLink()) << sim.StderrText();
  // Reads the file anew at each call; the checks below depend on seeing its present state.
  auto account = [&] { return ReadFile(file); };
  // The file must be there as soon as the link is, before any command has been sent.
  EXPECT_EQ(account(),
            R"({"boot":"none","main":"none","held":"old","reset_whole":false,"in_boot_loader":true,"records_at_prompt":0})");
  HostLine host(sim.Link);
  host.Send("AT{A}\r");
  ASSERT_TRUE(Contains(host.ReadUntil("Prog HEX"), "Prog HEX"));
  ASSERT_TRUE(host.Send(HexFile(3000)));
  // It says the upload failed; it holds the boot code whole all the same.
  EXPECT_TRUE(Contains(host.ReadUntil("Boot>", 10000), "No RX data timeout"));
  // Read straight after the prompt arrived, so the simulator has to update the file before it
  // sends that prompt.
  EXPECT_EQ(account(),
            R"({"boot":"whole","main":"none","held":"boot only","reset_whole":false,"in_boot_loader":true,"records_at_prompt":0})");
  // Records without "AT{A}" land at the prompt (five of them: four data records and the end).
  host.Send(HexFile(64));
  ASSERT_TRUE(Contains(host.ReadUntil(HexRecord(1, 0, "") + "\r"), HexRecord(1, 0, "")));  // the echo of the last one
  EXPECT_TRUE(Contains(account(), R"("records_at_prompt":5)")) << account();
  // Stopped in the middle of the main upload: the main code is erased and half written.
  host.Send("AT{A}\r");
  ASSERT_TRUE(Contains(host.ReadUntil("Prog HEX"), "Prog HEX"));
  // A full record takes 43 characters and its line end 2, so 500 characters are 11 records and the
  // first 5 characters of the twelfth. The end record is not among them.
  host.Send(HexFile(1000).substr(0, 500));
  EXPECT_EQ(sim.Stop(), 0);
  EXPECT_EQ(account(),
            R"({"boot":"whole","main":"partial","held":"incomplete","reset_whole":false,"in_boot_loader":true,"records_at_prompt":5})");
  // The one entry is account.json; a temporary file left beside it would make the count 2.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
  std::filesystem::remove_all(dir);
}

TEST(ModemSimTest, DroppedLineFailsTheHostAndComesBack) {
  // The three bytes are just the command "AT\r" sent below.
  ModemSimProcess sim({"--drop-after", "3"});
  ASSERT_TRUE(sim.WaitForLink());
  {
    HostLine host(sim.Link);
    host.Send("AT\r");
    // The text is not expected to come. The read ends by the drop, which sets Failed, or by the 2
    // s deadline, which does not.
    host.ReadUntil("never", 2000);
    EXPECT_TRUE(host.Failed) << "the host did not see the line drop";
  }
  ASSERT_TRUE(sim.WaitForLink());
  HostLine again(sim.Link);
  ASSERT_GE(again.Fd, 0);
  again.Send("AT\r");
  EXPECT_TRUE(Contains(again.ReadUntil("OK"), "OK"));
}

TEST(ModemSimTest, RefusesToReplaceSomethingThatIsNotALink) {
  const std::string dir = std::filesystem::temp_directory_path().string() + "/pelmora-sim-file-" + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  const std::string path = dir + "/modem";
  // The temporary stream is closed at the end of this statement, so the text is in the file before
  // the simulator starts.
  std::ofstream(path) << "keep me";
  const std::string program = std::string(std::getenv("PELMORA_BIN") ? std::getenv("PELMORA_BIN") : ".") + "/pelmora-modem-sim";
  // Started through the shell, because ModemSimProcess picks a link path of its own in a fresh
  // folder, where nothing is in the way.
  const int status = std::system((program + " --link " + path + " 2>/dev/null").c_str());
  EXPECT_EQ(WEXITSTATUS(status), 1);
  std::ifstream in(path);
  std::stringstream content;
  content << in.rdbuf();
  EXPECT_EQ(content.str(), "keep me");
  std::filesystem::remove_all(dir);
}

TEST(ModemSimTest, RejectsBadOptions) {
  const std::string program = std::string(std::getenv("PELMORA_BIN") ? std::getenv("PELMORA_BIN") : ".") + "/pelmora-modem-sim";
  for (const char* args : {"", "--link /tmp/x --start sideways", "--link /tmp/x --country 12x", "--link /tmp/x --late ATI3",
                           "--link /tmp/x --bogus", "--link /tmp/x --verdict maybe", "--link /tmp/x --after-upload gone",
                           "--link /tmp/x --faulty-upload 0", "--link /tmp/x --rx-timeout 0",
                           "--link /tmp/x --late-report soon", "--link /tmp/x --restart-after -1",
                           "--link /tmp/x --drop-in-upload half",
                           "--link /tmp/x --silent-on ATQ", "--link /tmp/x --error-on ATI", "--link /tmp/x --late ATX:10",
                           "--link /tmp/x --account /nonexistent-pelmora-folder/account.json"}) {
    const int status = std::system((program + " " + args + " 2>/dev/null").c_str());
    EXPECT_EQ(WEXITSTATUS(status), 2) << args;
  }
}

}  // namespace
