#include "payload/sound_extraction.h"

#include "payload/member_copy.h"
#include "payload/payload_layout.h"
#include "payload/temp_names.h"
#include "platform/exceptions.h"
#include "platform/file_system.h"
#include "ui/flash1.h"

void ExtractSound(TForm1& form) {
  FlashContext& ctx = form.Ctx;
  File program;
  try {
    program = File::OpenRead(ctx.ProgramPath);
  } catch (const EInOutError&) {
    return;
  }
  if (ctx.DebugMode) form.Log("Extracting WAV file.");
  CopyPayloadMember(program, SoundDistance(ctx.BootLength, ctx.MainLength), SoundLength, MapTempName(SoundFileName));
}
