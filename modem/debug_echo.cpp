#include "modem/debug_echo.h"

#include <algorithm>

#include "ui/flash1.h"

void ApdComPort1TriggerAvail(TForm1& form, std::size_t count) {
  if (!form.Ctx.DebugMode) return;
  // The count was taken when the data arrived; a response wait may have read some of it since.
  count = std::min(count, form.ApdComPort1.InBuffUsed());
  for (std::size_t i = 0; i < count; ++i) form.Ctx.EchoBuffer += form.ApdComPort1.GetChar();
}

void ApdComPort1TriggerData(TForm1& form, std::uint16_t handle) {
  if (!form.Ctx.DebugMode || handle != form.Ctx.DataTrigger) return;
  if (form.Ctx.EchoBuffer.size() > EchoMinimumLength) form.Log(form.Ctx.EchoBuffer);
  form.Ctx.EchoBuffer.clear();
}

void WireComPortEvents(TForm1& form) {
  form.ApdComPort1.OnTriggerAvail = [&form](std::size_t count) { ApdComPort1TriggerAvail(form, count); };
  form.ApdComPort1.OnTriggerData = [&form](std::uint16_t handle) { ApdComPort1TriggerData(form, handle); };
}
