#pragma once
// Child processes for tests that need another process: one that stays alive (a lock holder), and
// one that gives up root first, since root passes TIOCEXCL and file modes.
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <functional>
#include <string>

// A process that stays alive until the test ends it.
struct LiveProcess {
  LiveProcess() {
    Pid = ::fork();
    if (Pid == 0) {
      ::pause();
      ::_exit(0);
    }
  }
  ~LiveProcess() {
    ::kill(Pid, SIGKILL);
    ::waitpid(Pid, nullptr, 0);
  }
  LiveProcess(const LiveProcess&) = delete;
  LiveProcess& operator=(const LiveProcess&) = delete;
  pid_t Pid;
};

// Runs work in a child process, as nobody when asked and the test runs as root, and returns the
// text it produced; "exit 3" when root could not be given up.
inline std::string RunInChild(const std::function<std::string()>& work, bool asNobody = false) {
  int fds[2];
  if (::pipe(fds) != 0) return "pipe failed";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    if (asNobody && ::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
      [[maybe_unused]] const ssize_t n = ::write(fds[1], "exit 3", 6);
      ::_exit(3);
    }
    const std::string text = work();
    [[maybe_unused]] const ssize_t n = ::write(fds[1], text.data(), text.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string text;
  char buffer[512];
  ssize_t n;
  while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  ::waitpid(pid, nullptr, 0);
  return text;
}

// The same as nobody: root passes TIOCEXCL and file modes.
inline std::string RunAsNobody(const std::function<std::string()>& work) { return RunInChild(work, true); }
