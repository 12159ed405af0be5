/*
 * Fills two context fields from values the context already holds.
 */
#include "payload/command_line.h"

#include "app/flash_context.h"

void ReadCommandLine(FlashContext& ctx) {
  ctx.ProgramPath = ctx.ProcessImagePath;
  if (!ctx.CommandLineArgs.empty() && (ctx.CommandLineArgs[0] == "/kx" || ctx.CommandLineArgs[0] == "/KX")) {
    ctx.DebugMode = true;
  }
}
