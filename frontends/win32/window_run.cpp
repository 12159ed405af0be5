#include "frontends/win32/window_run.h"

#include <cstdio>

// Until the Win32 form is built, the window program says so and runs nothing.
int RunWin32Window(const ProgramOptions& options, const WindowsPorts& ports) {
  (void)options;
  (void)ports;
  std::fputs("pelmora-flash: this build has no window yet; start it with --headless\n", stderr);
  return 2;
}
