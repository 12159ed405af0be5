#pragma once
// The fixed temporary file names, as the program knows them, and where they live on Linux.
// Every one goes to a private per-user directory: fixed names in a folder that others can write
// would let them redirect our writes, and the current directory may be read-only or full.
#include <string>

inline constexpr const char* SoundFileName = "~W~T~F~9.WAV";
inline constexpr const char* BootArchiveName = "c:\\~1~Z~6~Z.$$$";
inline constexpr const char* BootHexName = "c:\\~1~Z~6~X.$$$";
inline constexpr const char* MainArchiveName = "c:\\~1~Z~6~1.$$$";
inline constexpr const char* MainHexName = "c:\\~1~Z~6~2.$$$";
// Nothing creates these two any more; the cleanup still removes them from the private directory.
inline constexpr const char* OldTrailerName = "c:\\~1~W~1~Z.$$$";
inline constexpr const char* OldTrailerHexName = "c:\\~1~W~1~X.$$$";
// Ours alone: holds the main stage's disk space from before the boot stage until the main member
// is cut out.
inline constexpr const char* StageSpaceName = "main-stage.space";
// The mark a run directory carries from its making on: the sweep of dead runs removes a directory
// only when this file is in it with this content, so a folder of the user's named "run.*" in
// $PELMORA_TEMP_DIR is never touched.
inline constexpr const char* RunMarkName = "pelmora-flash.lock";
inline constexpr const char* RunMarkText = "pelmora-flash run directory\n";

// The Linux path of a temporary name: a "c:\" name or a bare file name lands in RunTempDirectory().
// EInOutError for a name with a folder in it. EInOutError when the private directory cannot be made or is not safe to use.
std::string MapTempName(const std::string& systemName);

// The private directory, created mode 0700 if missing, then checked without following links: a
// real directory, owned by us, mode 0700. Chosen in this order: the directory set by
// SetPrivateTempDirectory, $PELMORA_TEMP_DIR, the system's private directory for pelmora-flash
// (on Linux $XDG_RUNTIME_DIR/pelmora-flash when that runtime directory is ours and writable,
// /tmp/pelmora-flash-<uid> otherwise).
std::string PrivateTempDirectory();

// Where this process keeps its temporary files: a directory of its own inside the private
// directory ("run.XXXXXX"), locked while the process lives and removed when it exits, so that any
// number of utilities of one user run side by side. Making it first removes the instance
// directories nobody holds any more (left by a copy that was killed) that carry our mark. A directory set by
// SetPrivateTempDirectory is used as it stands, without an instance below it. The private
// directory is checked when the run directory is first made (and again when another private
// directory is chosen), not at every call.
std::string RunTempDirectory();

// Sets the directory this process keeps its files in (tests run side by side, each in a directory
// of its own); empty restores the usual choice. The next name checks the directory anew.
void SetPrivateTempDirectory(const std::string& directory);
