/*
 * Finds the sound by the boot and main lengths in the session's context, so those must be set from
 * the trailer first.
 */
#include "payload/sound_extraction.h"

#include "payload/member_copy.h"
#include "payload/payload_layout.h"
#include "payload/temp_names.h"
#include "platform/exceptions.h"
#include "platform/file_system.h"
#include "session/flash_session.h"

void ExtractSound(FlashSession& session) {
  FlashContext& ctx = session.Ctx;
  File program;
  try {
    // Only the open is guarded; an error while copying reaches the caller.
    program = File::OpenRead(ctx.ProgramPath);
  } catch (const EInOutError&) {
    return;
  }
  if (ctx.DebugMode) session.Log("Extracting WAV file.");
  CopyPayloadMember(program, SoundDistance(ctx.BootLength, ctx.MainLength), SoundLength, MapTempName(SoundFileName));
}
