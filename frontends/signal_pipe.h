#pragma once
// SIGTERM, SIGHUP and SIGINT as messages on the event loop. The handler only writes the signal's
// number into a pipe; the loop reads it and does the work, where anything may be done safely.
#include <functional>
#include <memory>

class QSocketNotifier;

class SignalPipe {
 public:
  // Installs the handlers and lets through the signals main has held (HoldStopSignals) until
  // now; onSignal runs on the loop's thread with the signal's number. The destructor holds them
  // again.
  explicit SignalPipe(std::function<void(int)> onSignal);
  ~SignalPipe();
  SignalPipe(const SignalPipe&) = delete;
  SignalPipe& operator=(const SignalPipe&) = delete;

 private:
  void Drain();

  std::function<void(int)> OnSignal;
  std::unique_ptr<QSocketNotifier> Notifier;
};
