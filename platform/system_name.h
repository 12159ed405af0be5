#pragma once
// The system the program runs on, in words a support engineer reads in a trace:
// "Linux 6.1.0-18-amd64 x86_64", "Windows 10.0.19045".
#include <string>

std::string SystemName();
