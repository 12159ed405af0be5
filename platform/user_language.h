#pragma once
// The languages the user asked the system for, best first: locale names or language tags
// ("de_DE.UTF-8", "fr", "it-IT"). {"C"} for the plain C locale, which asks for none.
#include <string>
#include <vector>

std::vector<std::string> UserLanguages();
