/*
 * Sets the program path unconditionally, debug mode by the first argument alone.
 */
#include "payload/debug_switch.h"

#include "state/flash_context.h"

void ReadCommandLine(FlashContext& ctx) {
  ctx.ProgramPath = ctx.ProcessImagePath;
  if (!ctx.CommandLineArgs.empty() && IsDebugSwitch(ctx.CommandLineArgs[0])) ctx.DebugMode = true;
}
