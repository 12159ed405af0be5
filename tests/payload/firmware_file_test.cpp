// A firmware file that is no regular file (a FIFO, a directory, a device): refused at once with
// its reason, never waited for, in the reader and in the built program.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "payload/payload_presence.h"
#include "platform/exceptions.h"
#include "platform/file_system.h"
#include "tests/payload/child_work.h"
#include "tests/payload/payload_test_support.h"

// The tests put a FIFO, a directory or a device where a firmware file is expected and check the
// words of the refusal. The reader's functions are called in a forked child; with
// PELMORA_WITH_FLASH defined, the built program is also started as a process of its own. Both run
// under a time limit, because opening a FIFO for reading blocks until somebody opens it for
// writing.
extern char** environ;

namespace {

// Name also selects what Make creates, by comparing strings. A name that Make does not know gives
// /dev/null in NotARegularFile and a directory in HeadlessRun, so a new kind needs a branch there
// too.
struct Kind {
  const char* Name;
  const char* Said;  // what the reason calls it
};

void PrintTo(const Kind& k, std::ostream* os) { *os << k.Name; }

class NotARegularFile : public Workspace, public testing::WithParamInterface<Kind> {
 protected:
  // The path of a thing of the case's kind; a FIFO nobody writes to is the one that used to hang.
  std::string Make() {
    const std::string name = GetParam().Name;
    if (name == "Fifo") {
      const std::string path = Root + "/firmware.fifo";
      // EXPECT and not ASSERT, because ASSERT returns without a value and this function returns a
      // string.
      EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
      return path;
    }
    if (name == "Directory") {
      const std::string path = Root + "/firmware.d";
      std::filesystem::create_directory(path);
      return path;
    }
    return "/dev/null";
  }
};

TEST_P(NotARegularFile, IsRefusedAtOnceWithItsReason) {
  const std::string path = Make();
  const std::string said = GetParam().Said;
  // A failed EXPECT inside the child would be lost with that process, so each check returns its
  // complaint as text and an empty string means success. A call that blocks is ended after 20
  // seconds.
  EXPECT_CHILD_PASSES(InChild(
      [&]() -> std::string {
        try {
          File::OpenRead(path);
          return "opened";
        } catch (const EInOutError& e) {
          if (std::string(e.what()) != "Cannot open " + path + ": it is not a regular file (" + said + ")") {
            return std::string("the reason: ") + e.what();
          }
        }
        // From here on the calls are outside the try: they have to give an answer for such a path,
        // and an exception would be reported by InChild as unexpected.
        if (FileDosDate(path) != 0) return "a date for it";
        if (CarriesPayload(path)) return "it carries a payload";
        const std::string text = NoFirmwareText(path, true);
        if (text.rfind(path + " is not a regular file (" + said + ")", 0) != 0) return "the user reads: " + text;
        return {};
      },
      20));
}

const Kind Kinds[] = {{"Fifo", "a FIFO"}, {"Directory", "a directory"}, {"CharacterDevice", "a character device"}};

INSTANTIATE_TEST_SUITE_P(Cases, NotARegularFile, testing::ValuesIn(Kinds),
                         [](const testing::TestParamInfo<Kind>& info) { return info.param.Name; });

// The buffer is one byte larger than the file, so Read has to return the short count of 3 and not
// fail. The process id in the name keeps test runs at the same time apart.
TEST(FirmwareFile, ARegularFileStillOpensAndAMissingOneSaysSo) {
  const std::string path = ::testing::TempDir() + "firmware-file-" + std::to_string(::getpid());
  WriteBytes(path, {1, 2, 3});
  {
    File file = File::OpenRead(path);
    std::uint8_t bytes[4] = {};
    EXPECT_EQ(file.Read(bytes, sizeof bytes), 3u);
    EXPECT_EQ(bytes[2], 3);
  }
  EXPECT_EQ(NonRegularFileKind(path), "");
  std::filesystem::remove(path);
  try {
    File::OpenRead(path);
    ADD_FAILURE() << "opened a missing file";
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.what(), "Cannot open " + path + ": No such file or directory");
  }
  // Empty for a missing path as well as for a regular file, so an empty answer does not prove that
  // the file exists.
  EXPECT_EQ(NonRegularFileKind(path), "");
  EXPECT_EQ(NoFirmwareText(path, true).rfind(path + " carries no firmware", 0), 0u);
}

#ifdef PELMORA_WITH_FLASH

// The built program as a user runs it: headless, the firmware a FIFO or a directory, a pseudo-
// terminal as COM1 to see that nothing is sent. It must end as with no firmware at all.
class HeadlessRun : public Workspace, public testing::WithParamInterface<Kind> {
 protected:
  // Status stays at -1 when the program could not be started, which no exit status can equal.
  struct Outcome {
    int Status = -1;
    std::string Out, Err;
  };

  // Runs the program to its end and returns its exit status and both outputs. The outputs go to
  // files and not pipes, so the program cannot block on a full pipe while this function only
  // waits. COM2 to COM4 get paths under Root where nothing is created.
  Outcome Run(const std::string& firmware, const std::string& com1) {
    const char* bin = std::getenv("PELMORA_BIN");
    // Without PELMORA_BIN the program is looked for one directory above the test's own: a test at
    // /b/tests/t starts /b/pelmora-flash.
    const std::string program = bin != nullptr
                                    ? std::string(bin) + "/pelmora-flash"
                                    : (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() /
                                       "pelmora-flash")
                                          .string();
    std::vector<std::string> args = {program,  "--headless", "--yes", "--firmware=" + firmware, "--com1=" + com1,
                                     "--com2=" + Root + "/none2", "--com3=" + Root + "/none3",
                                     "--com4=" + Root + "/none4"};
    const std::string runtime = Root + "/runtime";
    std::filesystem::create_directory(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    std::vector<std::string> env = {"XDG_RUNTIME_DIR=" + runtime};
    // The display variables are left out so that the program cannot reach the desktop of whoever
    // runs the tests. XDG_RUNTIME_DIR is skipped because it is already set above, and a second
    // entry would make it unclear which one counts.
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry = *e;
      const std::string key = entry.substr(0, entry.find('='));
      if (key != "XDG_RUNTIME_DIR" && key != "DISPLAY" && key != "WAYLAND_DISPLAY" && key != "PELMORA_TEMP_DIR") {
        env.push_back(entry);
      }
    }
    // These pointers lead into the strings of args and env, so neither vector may change until the
    // program is started. Both lists must end with a null pointer.
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string out = Root + "/stdout", err = Root + "/stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    Outcome o;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself, so the message is made from that and not from
    // errno.
    if (spawned != 0) {
      ADD_FAILURE() << "cannot start " << program << ": " << std::strerror(spawned);
      return o;
    }
    // A guard against the fault itself, which hung in open() for ever: not a measure of speed.
    int status = 0;
    // With WNOHANG, waitpid gives 0 while the program is still running. 600 rounds of 100 ms make
    // the minute; after the kill a blocking waitpid collects the process and fills in status.
    for (int waited = 0; ::waitpid(pid, &status, WNOHANG) == 0; ++waited) {
      if (waited == 600) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        ADD_FAILURE() << "pelmora-flash was still running after a minute";
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // An end by signal is reported as in a shell: SIGKILL, signal 9, gives 137 and cannot be taken
    // for the expected 4.
    o.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    const Bytes outBytes = ReadBytes(out), errBytes = ReadBytes(err);
    o.Out.assign(outBytes.begin(), outBytes.end());
    o.Err.assign(errBytes.begin(), errBytes.end());
    return o;
  }

  std::string Make() {
    const std::string name = GetParam().Name;
    const std::string path = Root + (name == "Fifo" ? "/firmware.fifo" : "/firmware.d");
    if (name == "Fifo") {
      EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
    } else {
      std::filesystem::create_directory(path);
    }
    return path;
  }
};

TEST_P(HeadlessRun, EndsAsWithNoFirmwareSendsNothingAndLeavesTheCurrentDirectoryAlone) {
  const std::string firmware = Make();
  // A file of the user's with a name an old version's clean-up removed from the current directory.
  WriteBytes(Cwd + "/~1~w~1~z.$$$", {4, 2});
  // The slave side can be opened only after grantpt and unlockpt. O_NOCTTY keeps the terminal from
  // becoming the controlling terminal of the test.
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const std::string slave = ::ptsname(master);
  // Held open so the master reads what was sent, not a hang-up.
  const int held = ::open(slave.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(held, 0);

  const Outcome o = Run(firmware, slave);
  EXPECT_EQ(o.Status, 4) << o.Err;
  EXPECT_NE(o.Err.find(firmware + " is not a regular file (" + GetParam().Said + ")"), std::string::npos) << o.Err;
  EXPECT_EQ(o.Out, "");  // no event-log line: the run never began
  // The program has ended by now, so a time-out of 0 is enough: this only looks at what is already
  // there.
  pollfd ready{master, POLLIN, 0};
  ASSERT_GE(::poll(&ready, 1, 0), 0);
  EXPECT_EQ(ready.revents & POLLIN, 0) << "something was sent to COM1";
  ::close(held);
  ::close(master);
  // The bytes show that the file was neither removed nor rewritten, the listing that nothing was
  // left beside it.
  EXPECT_EQ(ReadBytes(Cwd + "/~1~w~1~z.$$$"), (Bytes{4, 2}));
  EXPECT_EQ(Listing(Cwd), std::vector<std::string>{"~1~w~1~z.$$$"});
}

const Kind RunKinds[] = {{"Fifo", "a FIFO"}, {"Directory", "a directory"}};

INSTANTIATE_TEST_SUITE_P(Cases, HeadlessRun, testing::ValuesIn(RunKinds),
                         [](const testing::TestParamInfo<Kind>& info) { return info.param.Name; });

#endif

}  // namespace
