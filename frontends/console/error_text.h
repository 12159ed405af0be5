#pragma once
// Run-time errors carry texts of two kinds: the program's own Windows-1252 messages, and the
// system's reasons and path names, which are UTF-8 on Linux. Both must reach a UTF-8 screen intact.
#include <string>
#include <string_view>

// The text unchanged when it is valid UTF-8, otherwise read as Windows-1252.
std::string ErrorTextToUtf8(std::string_view text);

// A UTF-8 error text with the serial layer's own words about a failed line in the language of
// the texts; the port's name and the system's reason stay as they are.
std::string SpokenErrorText(const std::string& utf8);
