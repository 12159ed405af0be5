#include "platform/posix/signal_pipe.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/process_signals.h"

namespace {

int Fds[2] = {-1, -1};
constexpr int Signals[] = {SIGTERM, SIGHUP, SIGINT};
volatile sig_atomic_t Arrived = 0;

extern "C" void OnSignalArrived(int number) {
  Arrived = 1;
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(number);
  // A full pipe already holds enough signals to act on.
  [[maybe_unused]] const ssize_t put = ::write(Fds[1], &byte, 1);
  errno = saved;
}

}  // namespace

bool StopSignalArrived() {
  if (Arrived != 0) return true;
  // Held (before the pipe is there, or after it is gone): waiting for the thread to take it.
  sigset_t pending;
  if (::sigpending(&pending) != 0) return false;
  for (int number : Signals) {
    if (::sigismember(&pending, number) == 1) return true;
  }
  return false;
}

StopRequest StopRequestOfSignal(int number) {
  const char* name = number == SIGTERM ? "SIGTERM" : number == SIGHUP ? "SIGHUP" : "SIGINT";
  return StopRequest{number == SIGINT, std::string("a signal (") + name + ")"};
}

SignalPipe::SignalPipe(FdWatcher& watcher, std::function<void(int)> onSignal)
    : Watcher(watcher), OnSignal(std::move(onSignal)) {
  if (::pipe2(Fds, O_CLOEXEC | O_NONBLOCK) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
  Watcher.Watch(Fds[0], FdEvents{.Read = true}, [this](FdReady) { Drain(); });
  struct sigaction action {};
  action.sa_handler = OnSignalArrived;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int number : Signals) ::sigaction(number, &action, nullptr);
  // Held since main began: one that came in the meantime reaches the pipe now.
  ReleaseStopSignals();
}

SignalPipe::~SignalPipe() {
  // The run has had its verdict; a stop from now on waits for the exit and cannot change it.
  HoldStopSignals();
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  for (int number : Signals) ::sigaction(number, &action, nullptr);
  Watcher.Unwatch(Fds[0]);
  ::close(Fds[0]);
  ::close(Fds[1]);
  Fds[0] = Fds[1] = -1;
}

void SignalPipe::Drain() {
  unsigned char byte = 0;
  while (::read(Fds[0], &byte, 1) == 1) {
    if (OnSignal) OnSignal(byte);
  }
}
