#pragma once
// Runs pelmora-modem-sim for a test: starts it with a link in a fresh temporary folder, waits for
// the link to appear, and stops it again (SIGTERM) when the test is done.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/scratch_directory.h"

class ModemSimProcess {
 public:
  explicit ModemSimProcess(std::vector<std::string> args) {
    Link = Dir + "/modem";
    const char* bin = std::getenv("PELMORA_BIN");
    Program = std::string(bin ? bin : ".") + "/pelmora-modem-sim";
    args.insert(args.begin(), {Program, "--link", Link});
    Log = Dir + "/stderr.log";
    Pid = ::fork();
    if (Pid == 0) {
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      if (std::FILE* f = std::freopen(Log.c_str(), "w", stderr); f == nullptr) ::_exit(126);
      ::execv(Program.c_str(), argv.data());
      ::_exit(127);
    }
  }

  ~ModemSimProcess() {
    Stop();
  }

  // True once the link exists (the simulator is serving), within timeoutMs.
  bool WaitForLink(int timeoutMs = 5000) const {
    for (int waited = 0; waited < timeoutMs; waited += 10) {
      struct stat st {};
      if (::lstat(Link.c_str(), &st) == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // Sends SIGTERM and returns the exit status (-1 when it did not exit normally).
  int Stop() {
    if (Pid <= 0) return Status;
    ::kill(Pid, SIGTERM);
    int status = 0;
    ::waitpid(Pid, &status, 0);
    Pid = -1;
    Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return Status;
  }

  std::string StderrText() const {
    std::string text;
    if (std::FILE* f = std::fopen(Log.c_str(), "r")) {
      char buffer[4096];
      std::size_t n;
      while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
      std::fclose(f);
    }
    return text;
  }

  ScratchDirectory Scratch{"pelmora-sim"};
  std::string Dir = Scratch.Path().string();
  std::string Link;
  std::string Program;
  std::string Log;
  pid_t Pid = -1;
  int Status = -1;
};
