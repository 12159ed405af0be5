#include "messages/file_kinds.h"

#include <algorithm>
#include <iterator>

#include "messages/own_text.h"
#include "messages/text_encoding.h"

namespace {

// Every kind the file layer and the lock files can name, on Linux and on Windows.
constexpr const char* Kinds[] = {
    TrLater("a directory"), TrLater("a FIFO"),   TrLater("a character device"), TrLater("a block device"),
    TrLater("a socket"),    TrLater("a device"), TrLater("a symbolic link"),    TrLater("a link"),
    TrLater("of an unknown kind"),
};

}  // namespace

std::string SpokenFileKind(const std::string& kind, int languageIndex) {
  const auto known = std::find_if(std::begin(Kinds), std::end(Kinds), [&kind](const char* k) { return kind == k; });
  return known == std::end(Kinds) ? kind : Cp1252ToUtf8(Tr(*known, languageIndex));
}

std::string SpokenFileKind(const std::string& kind) { return SpokenFileKind(kind, TextLanguage()); }
