#pragma once
// The entry of the window module, as the program finds it by name once the module is loaded. The
// program and the module are built from the same sources in one build, so they agree on the types.
#include "frontends/command_line.h"
#include "frontends/port_mapping.h"

#define PELMORA_WINDOW_ENTRY "PelmoraRunWindow"

extern "C" {
// textLanguage: the language of the program's texts as the program chose it; the module's own
// texts start in it.
using WindowEntry = int (*)(char* programName, const ProgramOptions& options, const ComMapping& mapping,
                            int textLanguage);
int PelmoraRunWindow(char* programName, const ProgramOptions& options, const ComMapping& mapping, int textLanguage);
}
