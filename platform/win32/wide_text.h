#pragma once
// Windows speaks UTF-16 and the program UTF-8: every path and text crosses here.
#include <string>
#include <string_view>

std::wstring Utf8ToWide(std::string_view text);
std::string WideToUtf8(std::wstring_view text);
// A Win32 error code in the system's own words, without the line end FormatMessage adds.
std::string SystemErrorText(unsigned long code);
