#pragma once
// What a path is when it is not a regular file ("a FIFO"), as the file layer and the lock files
// name it in English, said in the language of the texts.
#include <string>

// kind in the language of languageIndex (UTF-8); a kind the file layer does not name stays as it is.
std::string SpokenFileKind(const std::string& kind, int languageIndex);
// The same in the language of the texts.
std::string SpokenFileKind(const std::string& kind);
