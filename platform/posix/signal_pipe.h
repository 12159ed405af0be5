#pragma once
// SIGTERM, SIGHUP and SIGINT as messages on the loop the program runs (poll, or Qt under the
// window). The handler only writes the signal's number into a pipe; the loop reads it and does the
// work, where anything may be done safely.
#include <functional>

#include "platform/loop/fd_watcher.h"
#include "platform/process_signals.h"

// The stop request a signal makes: SIGINT is the interrupt; the cause names the signal.
StopRequest StopRequestOfSignal(int number);

class SignalPipe {
 public:
  // Installs the handlers and lets through the signals main has held (HoldStopSignals) until
  // now; onSignal runs on the loop's thread with the signal's number. The destructor holds them
  // again.
  SignalPipe(FdWatcher& watcher, std::function<void(int)> onSignal);
  ~SignalPipe();
  SignalPipe(const SignalPipe&) = delete;
  SignalPipe& operator=(const SignalPipe&) = delete;

 private:
  void Drain();

  FdWatcher& Watcher;
  std::function<void(int)> OnSignal;
};
