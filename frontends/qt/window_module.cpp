// The window's side of the module pelmora-flash loads when it opens a window: the one entry the
// program calls. Qt is mapped from the moment the module is loaded, never in a headless run.
#include "frontends/qt/window_module.h"

#include "frontends/qt/window_run.h"

extern "C" int PelmoraRunWindow(char* programName, const ProgramOptions& options, const ComMapping& mapping) {
  return RunWindow(programName, options, mapping);
}
