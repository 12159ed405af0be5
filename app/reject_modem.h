#pragma once
// The exit for a modem this utility is not built for.
#include <string>

class TForm1;

inline constexpr const char* IncorrectUtilityText = "Incorrect flash utility for modem.";

// Frees the searching popup, plays the sound while the error box "Incorrect flash utility for
// modem." waits for the user, then frees the player, removes the sound file and closes the main
// window, which ends the program. A non-empty beneath is shown under the box's own text.
void RejectModemAndClose(TForm1& form, const std::string& beneath = {});
