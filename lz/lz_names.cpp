/*
 * Splits paths, compares names and derives the name of a compressed file from the text alone; only
 * GetStoredName opens a file. Both split functions and MakeCompressedName rely on LastSeparator,
 * so they agree on where a file name begins.
 */
#include "lz/lz_names.h"

#include <algorithm>

#include "lz/lz_archive_header.h"
#include "platform/file_system.h"

namespace {

std::size_t LastSeparator(const std::string& name) {
  // The counter runs one ahead of the index, so it can stop at 0 without wrapping; an empty name
  // gives npos.
  for (std::size_t i = name.size(); i > 0; --i) {
    if (IsLZNameSeparator(name[i - 1])) return i - 1;
  }
  return std::string::npos;
}

// Folds a to z only, whatever the locale; other characters must match exactly.
char FoldCase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

bool IsLZNameSeparator(char c) { return c == '\\' || c == ':' || c == '/'; }

std::string FileNamePart(const std::string& name) {
  const std::size_t sep = LastSeparator(name);
  return sep == std::string::npos ? name : name.substr(sep + 1);
}

std::string DirectoryPart(const std::string& name) {
  const std::size_t sep = LastSeparator(name);
  return sep == std::string::npos ? std::string() : name.substr(0, sep + 1);
}

bool SameText(const std::string& a, const std::string& b) {
  // The sizes come first because std::equal is given no end for b and would read past a shorter
  // one.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return FoldCase(x) == FoldCase(y); });
}

std::string MakeCompressedName(const std::string& name) {
  const std::size_t sep = LastSeparator(name);
  const std::size_t nameStart = sep == std::string::npos ? 0 : sep + 1;
  const std::size_t dot = name.rfind('.');
  // A dot in a directory does not count: in C:\V1.2\README it is at 5 and the name starts at 8, so
  // .~ is appended.
  const bool hasExtension = dot != std::string::npos && dot >= nameStart;
  std::string stem = hasExtension ? name.substr(0, dot) : name;
  std::string extension = hasExtension ? name.substr(dot) : std::string();
  if (extension.size() < 2) {
    extension = ".~";
  } else {
    extension.back() = '~';
  }
  return stem + extension;
}

std::string GetStoredName(const std::string& name) {
  File file = File::OpenRead(name);
  LZArchiveHeader header{};
  const bool archive = IsLZArchive(file, header);
  file.Close();
  return archive ? header.GetStoredName() : name;
}
