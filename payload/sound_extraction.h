#pragma once
// The short sound that goes with the incorrect-utility exit.
class FlashSession;

// Writes the sound member to "~W~T~F~9.WAV" in the run's private directory; nothing at all when
// the program file cannot be opened. A failed write is an EInOutError and leaves no file. Logs "Extracting WAV file." in debug mode.
void ExtractSound(FlashSession& session);
