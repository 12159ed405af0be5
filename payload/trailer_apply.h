#pragma once
// Handing the trailer's build settings to the rest of the program.
struct FlashContext;
class TForm1;

// The header of the port rows' modem-type column in an Italian build.
inline constexpr const char* ItalianModemTypeCaption = "Tipi Di Modem Installato";

// Lengths, models, product name and LanguageIndex (= Language + 1, range-checked into a byte:
// Language 255 is an ERangeError) from ctx.Trailer.
void ApplyTrailerSettings(FlashContext& ctx);

// ApplyTrailerSettings, and in Italian the caption of Label6.
void ApplyPayloadTrailer(TForm1& form);
