/*
 * Copies the decoded trailer into the context's own fields, so the trailer must be parsed
 * beforehand.
 */
#include "payload/trailer_apply.h"

#include "platform/exceptions.h"
#include "state/flash_context.h"

void ApplyTrailerSettings(FlashContext& ctx) {
  const PayloadTrailer& t = ctx.Trailer;
  ctx.BootLength = t.BootLength;
  ctx.MainLength = t.MainLength;
  ctx.BootModel = t.BootModel;
  ctx.MainModel = t.MainModel;
  ctx.ProductName = t.Ati3Response;
  // The sum is an int, so 255 arrives as 256 and is refused, not wrapped to 0; the fields above
  // are already set by then.
  ctx.LanguageIndex = static_cast<std::uint8_t>(RangeChecked(t.Language + 1, 0, 255, "LanguageIndex"));
}
