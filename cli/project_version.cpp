#include "cli/command_line_parser.h"

// Set by the build from the project's version, on this file alone.
const char* cli::ProjectVersion() { return PELMORA_PROJECT_VERSION; }
