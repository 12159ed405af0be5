#pragma once
// Text for a console goes through WriteConsoleW, so every letter of the catalogue shows whatever
// code page the console is set to. Output that is redirected keeps the console's code page, as
// its reader expects; --json is UTF-8 whatever it goes to.

// When standard output and standard error are both consoles, routes std::cout and std::cerr
// through WriteConsoleW from UTF-8 and returns true: the program's texts must then be UTF-8
// (LocaleCharset says so). Otherwise changes nothing and returns false.
bool RouteConsoleOutputAsUnicode();

// Whether RouteConsoleOutputAsUnicode took the streams.
bool ConsoleOutputIsUnicode();
