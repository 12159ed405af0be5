#pragma once
// Handing the trailer's build settings to the rest of the program.
struct FlashContext;

// Lengths, models, product name and LanguageIndex (= Language + 1, range-checked into a byte:
// Language 255 is an ERangeError) from ctx.Trailer.
void ApplyTrailerSettings(FlashContext& ctx);
