#pragma once
// Device paths as the user types them and as the kernel knows them: a relative path is taken from
// the current directory, symlinks are resolved for lock names, and two paths that reach one device
// are told apart from two devices.
#include <cstdint>
#include <string>

// path made absolute from the current directory; an absolute path is returned as it is.
std::string AbsoluteDevicePath(const std::string& path);
// The real path with every symlink resolved, or empty when it does not resolve (errno set).
std::string ResolvedDevicePath(const std::string& path);
// True when both paths exist and open the same device (or the same file).
bool SameDevice(const std::string& a, const std::string& b);
// The UUCP lock file name of a resolved device path: /dev/ttyUSB0 -> LCK..ttyUSB0,
// /dev/pts/3 -> LCK..pts_3. A path outside /dev keeps its whole path, "/" as "_".
std::string UucpLockName(const std::string& resolvedPath);
// A pseudo-terminal's slave side (by its device number): its "device" is the program at the
// other end.
bool IsPtySlave(std::uint64_t rdev);
