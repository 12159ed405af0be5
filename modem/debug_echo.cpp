#include "modem/debug_echo.h"

#include <algorithm>

#include "session/flash_session.h"

void ApdComPort1TriggerAvail(FlashSession& session, std::size_t count) {
  // Outside an upload the bytes belong to the next response wait: an echo that took them would
  // eat a verdict or a prompt that arrives during a pause, and debug mode would change the run.
  if (!session.Ctx.DebugMode || session.Ctx.DataTrigger == 0) return;
  // The count was taken when the data arrived; a response wait may have read some of it since.
  count = std::min(count, session.Port.InBuffUsed());
  for (std::size_t i = 0; i < count; ++i) session.Ctx.EchoBuffer += session.Port.GetChar();
}

void ApdComPort1TriggerData(FlashSession& session, std::uint16_t handle) {
  FlashContext& ctx = session.Ctx;
  if (!ctx.DebugMode || handle != ctx.DataTrigger) return;
  if (ctx.EchoBuffer.size() > EchoMinimumLength) session.Log(ctx.EchoBuffer);
  ctx.EchoBuffer.clear();
}

void StartUploadEcho(FlashSession& session) {
  FlashContext& ctx = session.Ctx;
  ctx.DataTrigger = session.Port.AddDataTrigger("\r", false);
  // Nothing waits for these any more: they arrived before the upload, after the last answer.
  while (session.Port.InBuffUsed() > 0) ctx.EchoBuffer += session.Port.GetChar();
}

void WireComPortEvents(FlashSession& session) {
  session.Port.OnTriggerAvail = [&session](std::size_t count) { ApdComPort1TriggerAvail(session, count); };
  session.Port.OnTriggerData = [&session](std::uint16_t handle) { ApdComPort1TriggerData(session, handle); };
}
