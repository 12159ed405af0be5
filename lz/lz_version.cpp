/*
 * Cuts a file's version text to the 8 characters an archive records, with "0" standing in for an
 * empty text.
 */
#include "lz/lz_version.h"

#include "lz/lz_errors.h"
#include "platform/file_version.h"

std::string GetFileVersionText(const std::string& fileName) {
  const FileVersionQuery query = QueryFileVersion(fileName);
  if (query.SizeQueryGaveHandle) throw ETawnyLZDebug("FileVersionInfo() has failed!");
  // A longer text simply loses its tail: "10.20.3045" becomes "10.20.30".
  const std::string text = query.Text.substr(0, 8);
  return text.empty() ? "0" : text;
}
