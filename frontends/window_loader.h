#pragma once
// Opens the window through the window module the program carries inside itself: Qt is loaded only
// here, so a headless run never maps it and runs on a machine without it.
#include <optional>
#include <string>

#include "frontends/command_line.h"
#include "frontends/port_mapping.h"

// The window run's exit status; nullopt with why set when the module cannot be loaded (the
// toolkit's libraries are missing), and the caller runs without a window.
std::optional<int> RunWindowModule(char* programName, const ProgramOptions& options, const ComMapping& mapping,
                                   std::string& why);
