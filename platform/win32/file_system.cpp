/*
 * Reads, writes, dates and sizes files through Win32 handles wrapped in C runtime descriptors, and
 * answers questions about paths by their attributes. The opening functions of File all go through
 * OpenDescriptor, which accepts disk files only; from then on the File owns the descriptor, and
 * closing that closes the handle too. Paths and messages are UTF-8, widened just before a Win32
 * call. Failures inside File are thrown as EInOutError with an errno value, while most of the free
 * functions report them by their return value. A closed or moved-from File has Fd at -1, which its
 * operations test before they touch the handle.
 */
#include "platform/file_system.h"

#include <io.h>
#include <share.h>
#include <windows.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/dos_date.h"
#include "platform/exceptions.h"
#include "platform/win32/unique_names.h"
#include "platform/win32/wide_text.h"

// windows.h makes ReplaceFile a macro for its own ReplaceFileW; ours is the header's function.
#undef ReplaceFile

// Files are the C runtime's descriptors over Win32 handles: the descriptor keeps File's shape
// the same on both systems, the handle gives what the runtime does not (dates, space, flushes).
namespace {

// For failures already known as an errno value; a Win32 code goes to FailWin32, since strerror
// would give it the wrong text.
[[noreturn]] void Fail(const std::string& what, const std::string& path, int err) {
  throw EInOutError(err, what + " " + path + ": " + std::strerror(err));
}

// Callers get an errno value to act on, while the message keeps the system's text for the exact
// code: a sharing violation and a denied access both arrive as EACCES but read differently. Codes
// not listed become EIO. The code must be taken from GetLastError before another call can change
// it.
[[noreturn]] void FailWin32(const std::string& what, const std::string& path, DWORD code) {
  int err = EIO;
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: err = ENOENT; break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION: err = EACCES; break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: err = ENOSPC; break;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: err = EEXIST; break;
    default: break;
  }
  throw EInOutError(err, what + " " + path + ": " + SystemErrorText(code));
}

// The runtime's descriptor modes (fcntl.h's kDescriptorReadOnly, kDescriptorReadWrite, kDescriptorBinary), spelt out so this room
// needs none of the C library's POSIX-named headers.
constexpr int kDescriptorReadOnly = 0x0000;
constexpr int kDescriptorReadWrite = 0x0002;
constexpr int kDescriptorBinary = 0x8000;

// The handle is borrowed: the descriptor still owns it, so it must not be passed to CloseHandle.
HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

DWORD AttributesOf(const std::string& path) { return GetFileAttributesW(Utf8ToWide(path).c_str()); }

// A reparse point (a symbolic link or a junction) is never followed: a planted link is refused.
bool IsReparsePoint(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// Empty means a regular file. The directory test comes first, so a junction or a link to a
// directory is called "a directory". Callers must rule out INVALID_FILE_ATTRIBUTES beforehand: it
// has every bit set and would pass for a directory.
std::string KindOf(DWORD attributes) {
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return "a directory";
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return "a link";
  if (attributes & FILE_ATTRIBUTE_DEVICE) return "a device";
  return {};
}

// Opens a handle with the sharing a File gives and wraps it in a runtime descriptor.
int OpenDescriptor(const std::string& path, DWORD access, DWORD disposition, DWORD flags, int crtFlags, DWORD& error) {
  // Sharing deletion as well lets others rename or delete the file while it is open here.
  const HANDLE h = CreateFileW(Utf8ToWide(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, disposition, flags, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    error = GetLastError();
    return -1;
  }
  // Returns -2, apart from the -1 of a failed open, when the name led to something other than a
  // disk file, such as a console or a pipe, so that callers can say so.
  if (GetFileType(h) != FILE_TYPE_DISK) {
    CloseHandle(h);
    error = ERROR_BAD_FILE_TYPE;
    return -2;
  }
  // On success the descriptor takes over the handle; until then it has to be closed by hand, as
  // the failure branch does.
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), crtFlags | kDescriptorBinary);
  if (fd < 0) {
    error = GetLastError();
    CloseHandle(h);
  }
  return fd;
}

// Fills kind whenever it returns -2, and error when the open itself fails. A path whose attributes
// can't be read goes on to the open, which then supplies the reason, such as a missing file.
int OpenRegularForReading(const std::string& path, DWORD& error, std::string& kind) {
  const DWORD attributes = AttributesOf(path);
  if (attributes != INVALID_FILE_ATTRIBUTES && !(kind = KindOf(attributes)).empty()) return -2;
  const int fd = OpenDescriptor(path, GENERIC_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, kDescriptorReadOnly, error);
  if (fd == -2) kind = "a device";
  return fd;
}

}  // namespace

// A failed close goes unreported here, as a destructor should not throw; a caller who needs to
// know calls Close first.
File::~File() {
  if (Fd >= 0) _close(Fd);
}

// The source is left at -1, otherwise both objects would close the same descriptor.
File::File(File&& other) noexcept : Fd(other.Fd), Name(std::move(other.Name)) { other.Fd = -1; }

// Closes the file held so far before taking the other's. Without the self-test, an object assigned
// to itself would close the descriptor it is meant to keep.
File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (Fd >= 0) _close(Fd);
    Fd = other.Fd;
    Name = std::move(other.Name);
    other.Fd = -1;
  }
  return *this;
}

File File::OpenRead(const std::string& path) {
  DWORD error = 0;
  std::string kind;
  const int fd = OpenRegularForReading(path, error, kind);
  if (fd == -2) {
    throw EInOutError(kind == "a directory" ? EISDIR : EINVAL,
                      "Cannot open " + path + ": it is not a regular file (" + kind + ")");
  }
  if (fd < 0) FailWin32("Cannot open", path, error);
  return File(fd, path);
}

File File::OpenReadWrite(const std::string& path) {
  // The attributes are checked before the open, and FILE_FLAG_OPEN_REPARSE_POINT below keeps the
  // open from following a link put there in between.
  if (IsReparsePoint(AttributesOf(path))) Fail("Cannot open", path, ELOOP);
  DWORD error = 0;
  const int fd = OpenDescriptor(path, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, kDescriptorReadWrite, error);
  if (fd == -2) Fail("Cannot open", path, EINVAL);
  if (fd < 0) FailWin32("Cannot open", path, error);
  return File(fd, path);
}

// An existing file is deleted rather than truncated, so another hard link to it keeps its old
// contents. CREATE_NEW then fails with EEXIST if the name has been taken again in the meantime,
// and also refuses a directory of that name.
File File::Create(const std::string& path) {
  const DWORD attributes = AttributesOf(path);
  if (IsReparsePoint(attributes)) Fail("Cannot create", path, ELOOP);
  if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    // Our own leftover may be read-only and hidden, which CREATE_ALWAYS refuses.
    SetFileAttributesW(Utf8ToWide(path).c_str(), FILE_ATTRIBUTE_NORMAL);
    if (!DeleteFileW(Utf8ToWide(path).c_str())) FailWin32("Cannot replace", path, GetLastError());
  }
  DWORD error = 0;
  const int fd = OpenDescriptor(path, GENERIC_READ | GENERIC_WRITE, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, kDescriptorReadWrite, error);
  if (fd == -2) Fail("Cannot create", path, EINVAL);
  if (fd < 0) FailWin32("Cannot create", path, error);
  return File(fd, path);
}

File File::CreateUnique(const std::string& prefix) {
  UniqueNames names;
  // CREATE_NEW tests for the name and claims it in one step, so two processes can't both get the
  // same file. Only a name already taken leads to another attempt; other errors would recur and
  // are thrown at once.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const std::string name = names.Next(prefix);
    DWORD error = 0;
    const int fd = OpenDescriptor(name, GENERIC_READ | GENERIC_WRITE, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, kDescriptorReadWrite, error);
    if (fd >= 0) return File(fd, name);
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) FailWin32("Cannot create", prefix + "XXXXXX", error);
  }
  Fail("Cannot create", prefix + "XXXXXX", EEXIST);
}

// Keeps reading until n bytes are in or the file ends, so a result below n means the end was
// reached: asking for 100 bytes with 30 left returns 30, and the next call returns 0.
std::size_t File::Read(void* buffer, std::size_t n) {
  if (Fd < 0) Fail("Cannot read", Name, EBADF);
  std::size_t total = 0;
  auto* p = static_cast<char*>(buffer);
  while (total < n) {
    DWORD got = 0;
    // ReadFile counts in 32 bits, so a large request goes in pieces of at most 1 GiB: 2.5 GiB
    // takes at least three calls.
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(n - total, 1u << 30));
    if (!ReadFile(HandleOf(Fd), p + total, want, &got, nullptr)) FailWin32("Cannot read", Name, GetLastError());
    if (got == 0) break;
    total += got;
  }
  return total;
}

// Returns n or throws; after a throw, part of the data may already be in the file.
std::size_t File::Write(const void* buffer, std::size_t n) {
  if (Fd < 0) Fail("Cannot write", Name, EBADF);
  std::size_t total = 0;
  const auto* p = static_cast<const char*>(buffer);
  while (total < n) {
    DWORD put = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(n - total, 1u << 30));
    if (!WriteFile(HandleOf(Fd), p + total, want, &put, nullptr)) FailWin32("Cannot write", Name, GetLastError());
    // A write that succeeds without taking a byte would repeat this loop forever, so it counts as
    // a full disk.
    if (put == 0) Fail("Cannot write", Name, ENOSPC);
    total += put;
  }
  return total;
}

void File::Seek(std::int64_t offset) {
  LARGE_INTEGER to{};
  to.QuadPart = offset;
  if (Fd < 0) Fail("Cannot seek in", Name, EBADF);
  if (offset < 0 || !SetFilePointerEx(HandleOf(Fd), to, nullptr, FILE_BEGIN)) Fail("Cannot seek in", Name, EINVAL);
}

// The distance counts backwards: 22 in a file of 100 bytes leads to offset 78. A distance greater
// than the size would land before the start and is refused with EINVAL.
void File::SeekFromEnd(std::int64_t distance) {
  LARGE_INTEGER to{};
  to.QuadPart = -distance;
  if (Fd < 0) Fail("Cannot seek in", Name, EBADF);
  LARGE_INTEGER at{};
  if (!SetFilePointerEx(HandleOf(Fd), to, &at, FILE_END) || at.QuadPart < 0) Fail("Cannot seek in", Name, EINVAL);
}

std::int64_t File::Position() const {
  LARGE_INTEGER zero{}, at{};
  if (Fd < 0) Fail("Cannot seek in", Name, EBADF);
  if (!SetFilePointerEx(HandleOf(Fd), zero, &at, FILE_CURRENT)) FailWin32("Cannot seek in", Name, GetLastError());
  return at.QuadPart;
}

std::int64_t File::Size() const {
  LARGE_INTEGER size{};
  if (Fd < 0) Fail("Cannot examine", Name, EBADF);
  if (!GetFileSizeEx(HandleOf(Fd), &size)) FailWin32("Cannot examine", Name, GetLastError());
  return size.QuadPart;
}

void File::SetDosDate(std::uint32_t dosDate) {
  if (Fd < 0) Fail("Cannot date", Name, EBADF);
  // Through the C library's local time, as on Linux, so an out-of-range field is folded the same way.
  const std::int64_t ticks = (static_cast<std::int64_t>(FromDosDateTime(dosDate)) + 11644473600LL) * 10000000LL;
  FILETIME utc{};
  // FILETIME holds the count in two 32-bit halves: 0x0123456789ABCDEF is stored as low 0x89ABCDEF
  // and high 0x01234567.
  utc.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFF);
  utc.dwHighDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(ticks) >> 32);
  if (!SetFileTime(HandleOf(Fd), nullptr, nullptr, &utc)) FailWin32("Cannot date", Name, GetLastError());
}

void File::Allocate(std::int64_t length) {
  if (Fd < 0) Fail("Cannot reserve space in", Name, EBADF);
  if (length <= 0) return;
  // Setting the end claims the clusters at once on NTFS; the old end and position come back.
  const std::int64_t size = Size();
  // SetEndOfFile would cut off a file that is already longer than this.
  if (length <= size) return;
  const std::int64_t at = Position();
  LARGE_INTEGER end{};
  end.QuadPart = length;
  const bool ok = SetFilePointerEx(HandleOf(Fd), end, nullptr, FILE_BEGIN) && SetEndOfFile(HandleOf(Fd));
  // Taken before Seek, whose own system call could replace the code.
  const DWORD error = GetLastError();
  Seek(at);
  if (!ok) FailWin32("Cannot reserve space in", Name, error);
}

std::int64_t File::BlockSize() const {
  FILE_STORAGE_INFO info{};
  if (Fd >= 0 && GetFileInformationByHandleEx(HandleOf(Fd), FileStorageInfo, &info, sizeof info) &&
      info.PhysicalBytesPerSectorForPerformance > 0) {
    // At least 4096: a disk reporting 512 gives 4096, one reporting 16384 gives 16384.
    return std::max<std::int64_t>(info.PhysicalBytesPerSectorForPerformance, 4096);
  }
  return 4096;
}

// A Windows program runs by its name; there is no mode to give it.
void File::MakeExecutable() {
  if (Fd < 0) Fail("Cannot set the mode of", Name, EBADF);
}

void File::Sync() {
  if (Fd < 0) Fail("Cannot write", Name, EBADF);
  // FlushFileBuffers needs write access, so a File from OpenRead fails here.
  if (!FlushFileBuffers(HandleOf(Fd))) FailWin32("Cannot write", Name, GetLastError());
}

void File::Close() {
  if (Fd < 0) return;
  const int fd = Fd;
  // Cleared before the close, so that after a failure the destructor doesn't close the same number
  // again, which might by then belong to another file. A second Close does nothing.
  Fd = -1;
  if (_close(fd) != 0) Fail("Cannot close", Name, errno);
}

bool FileExists(const std::string& path) {
  const DWORD attributes = AttributesOf(path);
  // A link counts as existing even when its target is gone, because these are the attributes of
  // the link itself.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

void ReplaceFile(const std::string& from, const std::string& to) {
  // Without MOVEFILE_COPY_ALLOWED a move to another volume fails instead of turning into a copy.
  // MOVEFILE_WRITE_THROUGH holds the return until the move has reached the disk.
  if (!MoveFileExW(Utf8ToWide(from).c_str(), Utf8ToWide(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    FailWin32("Cannot replace", to, GetLastError());
  }
}

// errno says why, as unlink() does on Linux: a caller tells a missing file from a read-only one.
bool DeleteFileQuiet(const std::string& path) {
  if (DeleteFileW(Utf8ToWide(path).c_str())) return true;
  const DWORD code = GetLastError();
  // Every cause other than a missing file or folder is reported as EACCES, a file in use included.
  errno = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? ENOENT : EACCES;
  return false;
}

bool SetReadOnlyHidden(const std::string& path) {
  const DWORD attributes = AttributesOf(path);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) return false;
  // This sets the whole attribute set, so others such as the archive bit are dropped. Create and
  // SetNormalAttributes undo it.
  return SetFileAttributesW(Utf8ToWide(path).c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN) != 0;
}

bool SetNormalAttributes(const std::string& path) {
  const DWORD attributes = AttributesOf(path);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) return false;
  return SetFileAttributesW(Utf8ToWide(path).c_str(), FILE_ATTRIBUTE_NORMAL) != 0;
}

bool IsReadOnly(const std::string& path) {
  const DWORD attributes = AttributesOf(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

std::string ExpandFileName(const std::string& path) {
  const std::wstring wide = Utf8ToWide(path);
  // With no buffer the call returns the size needed including the final zero, with one the length
  // without it: "C:\a" gives 5, then 4, and the resize drops the spare character. Should the
  // second result not fit, as when the current directory changes in between, the path is returned
  // as it came.
  const DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (n == 0) return path;
  std::wstring full(n, L'\0');
  const DWORD got = GetFullPathNameW(wide.c_str(), n, full.data(), nullptr);
  if (got == 0 || got >= n) return path;
  full.resize(got);
  return WideToUtf8(full);
}

namespace {

// CON, NUL, COM1, LPT2.txt, ...: in any folder, with any extension, these names open a device.
bool IsDosDeviceName(const std::string& path) {
  // The colon is a separator too, so "C:nul" is recognised. "C:\x\lpt2.txt" is cut to "lpt2.txt",
  // then to "lpt2", and compared as "LPT2".
  const std::size_t slash = path.find_last_of("\\/:");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  name = name.substr(0, name.find('.'));
  while (!name.empty() && name.back() == ' ') name.pop_back();
  for (char& c : name) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  if (name == "CON" || name == "PRN" || name == "AUX" || name == "NUL" || name == "CONIN$" || name == "CONOUT$") {
    return true;
  }
  // Exactly one digit from 1 to 9: "COM7" matches, "COM0" and "COM10" do not.
  return name.size() == 4 && (name.rfind("COM", 0) == 0 || name.rfind("LPT", 0) == 0) && name[3] >= '1' &&
         name[3] <= '9';
}

}  // namespace

std::string NonRegularFileKind(const std::string& path) {
  // Device names are settled by their spelling, before the file system is asked. An empty result
  // stands for a regular file and for a path whose attributes can't be read alike.
  if (IsDosDeviceName(path) || path.rfind("\\\\.\\", 0) == 0) return "a device";
  const DWORD attributes = AttributesOf(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return {};
  return KindOf(attributes);
}

bool IsSymbolicLink(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(Utf8ToWide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

namespace {

// The volume and index of a file, opened for no access so that no sharing mode stands in the way.
bool IdentityOf(const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
  // FILE_FLAG_BACKUP_SEMANTICS is what allows a directory to be opened. Links are followed here,
  // so a link and its target have the same identity.
  const HANDLE h = CreateFileW(Utf8ToWide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const bool got = GetFileInformationByHandle(h, &info) != 0;
  CloseHandle(h);
  return got;
}

}  // namespace

// Two spellings or two hard links of one file compare equal. If either path can't be opened the
// answer is false, even when both are the same text.
bool SameFile(const std::string& a, const std::string& b) {
  BY_HANDLE_FILE_INFORMATION ia{};
  BY_HANDLE_FILE_INFORMATION ib{};
  return IdentityOf(a, ia) && IdentityOf(b, ib) && ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
         ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
}

// Only the bare name counts, in either case, after a device prefix is taken off: "\\.\nul" is
// accepted, "NUL.txt" and "C:\NUL" are not, unlike in IsDosDeviceName.
bool IsNullDevice(const std::string& path) {
  std::string name = path;
  for (const char* prefix : {"\\\\.\\", "\\\\?\\"}) {
    if (name.rfind(prefix, 0) == 0) name = name.substr(4);
  }
  if (name.size() != 3) return false;
  for (char& c : name) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return name == "NUL";
}

std::int64_t FileSizeOf(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(Utf8ToWide(path).c_str(), GetFileExInfoStandard, &data)) return -1;
  // The high half is widened before the shift, which would otherwise lose it: 5 GiB comes as high
  // 1 and low 0x40000000. -1 means the path could not be examined, so an empty file's 0 stays
  // distinct.
  return (static_cast<std::int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// Gives 0 when the path can't be opened as a regular file, and 0xFFFFFFFF when its time has no DOS
// form, such as a year before 1980. Noon on 1 September 2024 is date 0x5921 and time 0x6000,
// packed as 0x59216000.
std::uint32_t FileDosDate(const std::string& path) {
  DWORD error = 0;
  std::string kind;
  const int fd = OpenRegularForReading(path, error, kind);
  if (fd < 0) return 0;
  FILETIME utc{}, local{};
  WORD date = 0, time = 0;
  const bool ok = GetFileTime(HandleOf(fd), nullptr, nullptr, &utc) && FileTimeToLocalFileTime(&utc, &local) &&
                  FileTimeToDosDateTime(&local, &date, &time);
  _close(fd);
  if (!ok) return 0xFFFFFFFFu;
  return (static_cast<std::uint32_t>(date) << 16) | time;
}

// Works in local time; a time that localtime_s can't convert gives 0.
std::uint32_t ToDosDateTime(std::time_t t) {
  struct tm tm {};
  if (localtime_s(&tm, &t) != 0) return 0;
  return PackDosDateTime(tm);
}

std::time_t FromDosDateTime(std::uint32_t dosDate) { return DosDateTimeToTime(dosDate); }
