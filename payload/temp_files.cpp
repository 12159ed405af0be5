#include "payload/temp_files.h"

#include <cerrno>

#include "payload/temp_names.h"
#include "platform/file_system.h"

namespace {

// Most names are not there at all: one unlink settles those. A file the unlink could not remove
// gets its attributes back to normal and one more try.
void RemoveFile(const std::string& path) {
  if (DeleteFileQuiet(path) || errno == ENOENT) return;
  SetNormalAttributes(path);
  DeleteFileQuiet(path);
}

}  // namespace

void RemoveTempFile(const std::string& systemName) { RemoveFile(MapTempName(systemName)); }

void DeleteTempFiles() {
  // Only the private directory: nothing of ours is ever written into the current directory, so a
  // file there with a name we once used is the user's.
  for (const char* name : {SoundFileName, MainArchiveName, OldTrailerName, OldTrailerHexName, MainHexName,
                           BootArchiveName, BootHexName, StageSpaceName}) {
    RemoveTempFile(name);
  }
}
