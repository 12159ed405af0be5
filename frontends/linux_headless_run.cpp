/*
 * Wires the poll loop, tty devices and signal pipe to a HeadlessRun and runs it.
 */
#include "frontends/linux_headless_run.h"

#include "frontends/headless_run.h"
#include "platform/posix/poll_event_loop.h"
#include "platform/posix/signal_pipe.h"
#include "platform/posix/tty_devices.h"

int RunHeadless(const ProgramOptions& options, const ComMapping& mapping) {
  PollEventLoop loop;
  TtyDevices devices(loop, loop, ComPaths(mapping));
  HeadlessPorts ports;
  ports.Names = ComPaths(mapping);
  for (std::size_t n = 0; n < mapping.size(); ++n) ports.Given[n] = mapping[n].Given;
  HeadlessRun run(loop, devices, options, ports);
  // Declared after run, so it is destroyed first and its callback cannot outlive the run it refers
  // to.
  SignalPipe signalPipe(loop, [&run](int number) { run.StopRequested(StopRequestOfSignal(number)); });
  return run.Run();
}
