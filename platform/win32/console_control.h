#pragma once
// The console's Ctrl-C, Ctrl-Break and close as stop requests: what the stop signals are on
// Linux. Installed first thing in main, so a request that comes before the run can answer it
// waits for the run instead of ending a program that has said nothing yet.
#include <functional>

#include "platform/process_signals.h"

class ConsoleControl {
 public:
  ConsoleControl();
  ~ConsoleControl();
  ConsoleControl(const ConsoleControl&) = delete;
  ConsoleControl& operator=(const ConsoleControl&) = delete;

  // From now on each request goes to post, on the console's own thread: post may only hand it to
  // the loop. Requests that came before are handed over at once.
  void DeliverTo(std::function<void(const StopRequest&)> post);
  // The run has let go of the port and its files: a console that is closing may end us now.
  void Released();
};
