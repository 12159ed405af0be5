/*
 * Reads the FileVersion string out of a file's version resource and returns it as Windows-1252
 * bytes. The steps feed one another: the size gives the block, the block gives the language pair,
 * and the pair names the string to look up. A step that fails returns the query with Text not yet
 * assigned.
 */
#include "platform/file_version.h"

#include <windows.h>

#include <cstdio>
#include <vector>

#include "platform/win32/wide_text.h"

FileVersionQuery QueryFileVersion(const std::string& path) {
  FileVersionQuery query;
  const std::wstring wide = Utf8ToWide(path);
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeW(wide.c_str(), &handle);
  if (handle != 0) {
    query.SizeQueryGaveHandle = true;
    return query;
  }
  if (size == 0) return query;
  std::vector<unsigned char> block(size);
  if (!GetFileVersionInfoW(wide.c_str(), 0, size, block.data())) return query;

  WORD language = 0x0409;
  WORD codePage = 0x04E4;
  void* translation = nullptr;
  UINT translationLength = 0;
  if (VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &translation, &translationLength) &&
      translationLength >= 2 * sizeof(WORD)) {
    language = static_cast<const WORD*>(translation)[0];
    codePage = static_cast<const WORD*>(translation)[1];
  }
  wchar_t key[64];
  // Both numbers are padded to four hex digits, as the resource names its string tables: the
  // defaults 0x0409 and 0x04E4 give \StringFileInfo\040904e4\FileVersion.
  std::swprintf(key, 64, L"\\StringFileInfo\\%04x%04x\\FileVersion", language, codePage);
  void* value = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(block.data(), key, &value, &length) || value == nullptr) return query;
  // The length may count the terminating NUL, so trailing NULs are trimmed before the text is
  // judged empty.
  std::wstring text(static_cast<const wchar_t*>(value), length);
  while (!text.empty() && text.back() == L'\0') text.pop_back();
  if (text.empty()) return query;
  // The archive records its texts in Windows-1252.
  const int n = WideCharToMultiByte(1252, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, "?", nullptr);
  if (n <= 0) return query;
  query.Text.assign(static_cast<std::size_t>(n), '\0');
  // The explicit source length keeps a terminator out of n, so Text holds exactly the converted
  // characters; one without a Windows-1252 form becomes "?".
  WideCharToMultiByte(1252, 0, text.data(), static_cast<int>(text.size()), query.Text.data(), n, "?", nullptr);
  return query;
}
