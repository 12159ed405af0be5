#pragma once
// The run without a window, on whichever system: the headless front end on a real-time loop, the
// serial devices the system opens, answers read from standard input, and the system's stop
// requests (signals on Linux, the console's events on Windows) handed in as messages.
#include <array>
#include <memory>
#include <string>

#include "frontends/command_line.h"
#include "platform/loop/real_time_loop.h"
#include "platform/process_signals.h"
#include "platform/serial/serial_device.h"

struct HeadlessPorts {
  // What COM1..COM4 open ("/dev/ttyS0", "COM7"), empty where a row has none.
  std::array<std::string, 4> Names;
  // Rows named on the command line.
  std::array<bool, 4> Given{};
  // Said after the verdict when no modem was found: where else to look.
  std::string NoModemHint;
};

class HeadlessRun {
 public:
  HeadlessRun(RealTimeLoop& loop, SerialDeviceFactory& devices, const ProgramOptions& options,
              const HeadlessPorts& ports);
  ~HeadlessRun();
  HeadlessRun(const HeadlessRun&) = delete;
  HeadlessRun& operator=(const HeadlessRun&) = delete;

  // On the loop's thread.
  void StopRequested(const StopRequest& request);
  // Runs the application to its end; returns the exit status.
  int Run();

 private:
  struct Parts;
  std::unique_ptr<Parts> The;
};
