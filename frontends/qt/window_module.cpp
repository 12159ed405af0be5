// The window's side of the module pelmora-flash loads when it opens a window: the one entry the
// program calls. Qt is mapped from the moment the module is loaded, never in a headless run.
#include "frontends/qt/window_module.h"

#include "frontends/qt/window_run.h"
#include "messages/own_text.h"

extern "C" int PelmoraRunWindow(char* programName, const ProgramOptions& options, const ComMapping& mapping,
                                int textLanguage) {
  // The module has its texts' state of its own: it starts where the program's stands.
  SetTextLanguage(textLanguage);
  return RunWindow(programName, options, mapping);
}
