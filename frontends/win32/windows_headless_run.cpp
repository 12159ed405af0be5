#include "frontends/win32/windows_headless_run.h"

#include "frontends/headless_run.h"
#include "platform/win32/com_devices.h"
#include "platform/win32/console_control.h"
#include "platform/win32/session_window.h"
#include "platform/win32/win32_event_loop.h"

int RunWindowsHeadless(const ProgramOptions& options, const WindowsPorts& ports, ConsoleControl& control) {
  Win32EventLoop loop;
  ComDevices devices(loop, RowNames(ports));
  HeadlessPorts headless;
  headless.Names = RowNames(ports);
  for (std::size_t n = 0; n < ports.Rows.size(); ++n) headless.Given[n] = ports.Rows[n].Given;
  headless.NoModemHint = OtherPortsHint(ports);
  HeadlessRun run(loop, devices, options, headless);
  control.DeliverTo([&loop, &run](const StopRequest& request) {
    loop.PostFromAnyThread([&run, request] { run.StopRequested(request); });
  });
  // The session's end comes as a message on this thread: the run lets go before the handler
  // returns, since Windows may end the process right after.
  const SessionWindow session([&run] { run.StopRequested(StopRequest{false, "the end of the Windows session"}); });
  const int status = run.Run();
  control.DeliverTo(nullptr);
  control.Released();
  return status;
}
