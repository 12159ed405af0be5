/*
 * Assembles the windowed run from objects on the stack and hands back its status.
 */
#include "frontends/win32/window_run.h"

#include "frontends/win32/win32_front_end.h"
#include "frontends/window_run_wiring.h"
#include "platform/win32/com_devices.h"
#include "platform/win32/win32_event_loop.h"

int RunWin32Window(const ProgramOptions& options, const WindowsPorts& ports) {
  // Declared first so that it is destroyed last: front and run keep references to it.
  Win32EventLoop loop;
  const std::array<std::string, 4> names = RowNames(ports);
  ComDevices devices(loop, names);
  Win32FrontEnd front(loop, &loop);
  WindowRunWiring run(loop, devices, front, options, names, OtherPortsHint(ports));
  return run.Run();
}
