/*
 * Turns two file names and the optional callbacks into one call of the archive routines. An empty
 * input name gives -100 before any file is touched.
 */
#include "lz/lz_obj.h"

#include <utility>

#include "lz/lz_compress.h"
#include "lz/lz_decompress.h"
#include "lz/lz_names.h"

LZObj::LZObj(std::string inputName, std::string outputName)
    : InputName(std::move(inputName)), OutputName(std::move(outputName)) {}

LZObj::~LZObj() {
  InputName.clear();
  OutputName.clear();
  QueryProc = nullptr;
  ProgressProc = nullptr;
  OutputProc = nullptr;
}

std::int32_t LZObj::Compress() {
  if (InputName.empty()) return kLZNothingDone;
  // Kept in a local, so OutputName stays empty and a later call with another InputName derives its
  // own name.
  const std::string outputName = OutputName.empty() ? MakeCompressedName(InputName) : OutputName;
  return CompressTo(InputName, outputName, QueryProc, ProgressProc);
}

std::int32_t LZObj::Decompress() {
  if (InputName.empty()) return kLZNothingDone;
  if (OutputName.empty()) return DecompressToStoredName(InputName, QueryProc, ProgressProc, OutputProc);
  return DecompressTo(InputName, OutputName, QueryProc, ProgressProc, OutputProc);
}
