#pragma once
// A message bus of the test's own: dbus-daemon on a socket in a temporary directory, ended with
// the object. Nothing of the machine's own buses is touched.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "tests/support/scratch_directory.h"

class PrivateBus {
 public:
  // The dbus-daemon on PATH, empty when there is none.
  static std::string DaemonProgram() {
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
      const std::size_t end = std::min(dirs.find(':', start), dirs.size());
      const std::string candidate = dirs.substr(start, end - start) + "/dbus-daemon";
      if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
      start = end + 1;
    }
    return {};
  }

  // Starts the daemon and waits until it listens; Address() stays empty when it did not start.
  PrivateBus() {
    const std::string program = DaemonProgram();
    if (program.empty()) return;
    Scratch.emplace("pelmora-bus");
    Dir = Scratch->Path();
    const std::string config = (Dir / "bus.conf").string();
    std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig>\n"
                             "  <type>session</type>\n"
                             "  <listen>unix:path=" << (Dir / "socket").string() << "</listen>\n"
                             "  <auth>EXTERNAL</auth>\n"
                             "  <policy context=\"default\">\n"
                             "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                             "    <allow eavesdrop=\"true\"/>\n"
                             "    <allow own=\"*\"/>\n"
                             "  </policy>\n"
                             "</busconfig>\n";
    int out[2];
    if (::pipe(out) != 0) return;
    Pid = ::fork();
    if (Pid == 0) {
      ::dup2(out[1], STDOUT_FILENO);
      ::close(out[0]);
      ::close(out[1]);
      const std::string configArg = "--config-file=" + config;
      ::execl(program.c_str(), program.c_str(), configArg.c_str(), "--nofork", "--print-address", nullptr);
      ::_exit(127);
    }
    ::close(out[1]);
    // The daemon prints its address once it listens.
    std::string line;
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    BusAddress = line;
  }

  ~PrivateBus() {
    if (Pid > 0) {
      ::kill(Pid, SIGTERM);
      ::waitpid(Pid, nullptr, 0);
    }
  }
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  const std::string& Address() const { return BusAddress; }

 private:
  std::optional<ScratchDirectory> Scratch;
  std::filesystem::path Dir;
  pid_t Pid = -1;
  std::string BusAddress;
};
