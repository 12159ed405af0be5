#include "payload/temp_files.h"

#include "payload/temp_names.h"
#include "platform/file_system.h"

void RemoveTempFile(const std::string& systemName) {
  const std::string path = MapTempName(systemName);
  SetNormalAttributes(path);
  DeleteFileQuiet(path);
}

void DeleteTempFiles() {
  for (const char* name : {SoundFileName, MainArchiveName, OldTrailerName, OldTrailerHexName, MainHexName,
                           BootArchiveName, BootHexName}) {
    RemoveTempFile(name);
  }
  SetNormalAttributes(OldTrailerCopyName);
  DeleteFileQuiet(OldTrailerCopyName);
}
