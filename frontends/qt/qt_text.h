#pragma once
// The program's texts are Windows-1252 bytes; Qt wants Unicode.
#include <QString>

#include <string>

QString FromCp1252(const std::string& text);
