#pragma once
// Work done in a child process, for tests that change what only a process of their own may change
// (mounts, file size limits) or that must not hang the test run when a fault makes a call block.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <exception>
#include <functional>
#include <string>

// Runs work in a child and returns what it said: empty when all went well, "skip: ..." when the
// child could not set up what it needs, else what went wrong. A child still at work after
// watchdogSeconds is ended and reported as hanging: that is a fault, not a slow machine.
inline std::string InChild(const std::function<std::string()>& work, unsigned watchdogSeconds = 60) {
  int fds[2];
  if (::pipe(fds) != 0) return "pipe failed";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    ::alarm(watchdogSeconds);
    std::string text;
    try {
      text = work();
    } catch (const std::exception& e) {
      text = std::string("unexpected exception: ") + e.what();
    }
    [[maybe_unused]] const ssize_t n = ::write(fds[1], text.data(), text.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string text;
  char buffer[512];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) return "hung: " + text;
  if (!WIFEXITED(status)) return "the child died with signal " + std::to_string(WTERMSIG(status)) + ": " + text;
  return text;
}

// In a test body: skipped when the child said so, else passed only when it said nothing.
#define EXPECT_CHILD_PASSES(said)                                   \
  do {                                                              \
    const std::string childSaid = (said);                           \
    if (childSaid.rfind("skip: ", 0) == 0) GTEST_SKIP() << childSaid; \
    EXPECT_EQ(childSaid, "");                                       \
  } while (false)
