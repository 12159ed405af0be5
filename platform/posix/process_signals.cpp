/*
 * Blocks and unblocks SIGTERM, SIGHUP and SIGINT for the calling thread, and ignores SIGPIPE and
 * SIGXFSZ for the process. A stop signal that arrives while blocked stays pending until it is
 * released.
 */
#include "platform/process_signals.h"

#include <pthread.h>
#include <signal.h>

#include <initializer_list>

namespace {

sigset_t StopSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int number : {SIGTERM, SIGHUP, SIGINT}) sigaddset(&set, number);
  return set;
}

}  // namespace

void HoldStopSignals() {
  const sigset_t set = StopSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void ReleaseStopSignals() {
  const sigset_t set = StopSignals();
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

void IgnoreBrokenPipe() {
  struct sigaction action {};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  // Writing to a pipe without readers now fails with EPIPE instead of ending the process.
  sigaction(SIGPIPE, &action, nullptr);
}

void IgnoreFileSizeSignal() {
  struct sigaction action {};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  sigaction(SIGXFSZ, &action, nullptr);
}
