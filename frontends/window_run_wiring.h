#pragma once
// The window's run, the same for every window: the application over the program's loop, ports
// and window front end, the trace, the sleep guard, and the front end told of the ports, the
// probes and the end of each run. The window's own start (its toolkit, its stop requests) stays
// with the window.
#include <array>
#include <memory>
#include <string>

#include "app/flash_application.h"
#include "frontends/command_line.h"
#include "frontends/run_trace.h"
#include "frontends/sleep_guard.h"
#include "frontends/window_front_end.h"

class WindowRunWiring {
 public:
  // portPaths: what each row's device is; otherPorts: said when a search finds nothing.
  WindowRunWiring(EventLoop& loop, SerialDeviceFactory& devices, WindowFrontEnd& front, const ProgramOptions& options,
                  const std::array<std::string, 4>& portPaths, std::string otherPorts);
  WindowRunWiring(const WindowRunWiring&) = delete;
  WindowRunWiring& operator=(const WindowRunWiring&) = delete;

  FlashApplication& App() { return *Application; }
  // Shows the window and runs the loop until the window closes; returns the exit status.
  int Run();

 private:
  EventLoop& Loop;
  WindowFrontEnd& Front;
  // In the window a trace that cannot be written is one box once the run is over, never a log line.
  std::string TraceFailure;
  std::unique_ptr<RunTrace> Trace;
  std::unique_ptr<FlashApplication> Application;
  std::unique_ptr<SleepGuard> Guard;
};
