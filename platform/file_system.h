#pragma once
// The file operations the system needs: shared opens, creating without following links, attributes
// (on POSIX read-only = no write bits; hidden means nothing there) and MS-DOS dates in local time.
// Every failure is an EInOutError naming the path and the reason. platform/posix implements it.
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

class File {
 public:
  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Opens for reading; other readers and writers are not locked out. Only a regular file is
  // opened: a FIFO, a device or a directory is refused ("... is not a regular file") without
  // waiting, since an open of a FIFO nobody writes to would block for ever.
  static File OpenRead(const std::string& path);
  // Opens for reading and writing, keeping the content.
  static File OpenReadWrite(const std::string& path);
  // Creates (or truncates) for writing. A symbolic link at the path is refused, never followed; a
  // read-only existing file is replaced (as the system's create does with its own leftovers).
  static File Create(const std::string& path);
  // Creates a new file for reading and writing, readable by us alone, named prefix and six
  // characters that make the name one nobody has used; Path() is the name made.
  static File CreateUnique(const std::string& prefix);

  bool IsOpen() const { return Fd >= 0; }
  const std::string& Path() const { return Name; }
  // Reads up to n bytes; 0 at the end of the file.
  std::size_t Read(void* buffer, std::size_t n);
  // Writes all n bytes and returns n. A full device or a file size limit is an EInOutError with
  // its reason, like any other failure: a caller never goes on with a short file unawares.
  std::size_t Write(const void* buffer, std::size_t n);
  void Seek(std::int64_t offset);              // from the start
  void SeekFromEnd(std::int64_t distance);     // distance bytes before the end
  std::int64_t Position() const;
  std::int64_t Size() const;
  // Sets the last-write time from an MS-DOS date and time (local time).
  void SetDosDate(std::uint32_t dosDate);
  // Gives the file length bytes of real blocks on its file system (never a sparse file), so a
  // later write there cannot find the device full. EInOutError with the reason when they are not
  // there ("No space left on device", "File too large").
  void Allocate(std::int64_t length);
  // The file system's block for this file: what a file's size is rounded up to on the device.
  std::int64_t BlockSize() const;
  // Makes the file a program everybody may run and only we may change (rwxr-xr-x).
  void MakeExecutable();
  // Returns once what was written is on the device, not just in the system's cache.
  void Sync();
  void Close();  // idempotent; a failing close raises

 private:
  File(int fd, std::string name) : Fd(fd), Name(std::move(name)) {}
  int Fd = -1;
  std::string Name;
};

bool FileExists(const std::string& path);
// Renames from to to; a file at to is replaced in one step, so there is never a moment without one.
void ReplaceFile(const std::string& from, const std::string& to);
// Deletes the file; false when it could not (missing file included). Never raises.
bool DeleteFileQuiet(const std::string& path);
// Read-only and hidden: removes the write bits. Normal: gives the owner write permission back.
// Both return false on failure and never raise; a missing file is simply false.
bool SetReadOnlyHidden(const std::string& path);
bool SetNormalAttributes(const std::string& path);
bool IsReadOnly(const std::string& path);
// Absolute form of a path, without resolving links ("." and ".." folded).
std::string ExpandFileName(const std::string& path);
// What path is when it is there but is not a regular file ("a FIFO", "a directory"); empty for a
// regular file and for a path that cannot be examined. Looks without opening, so it never waits.
std::string NonRegularFileKind(const std::string& path);
// Whether path itself is a symbolic link (on Windows a reparse point); false when it cannot be
// examined.
bool IsSymbolicLink(const std::string& path);
// Whether the two paths name one file, links followed; false when either cannot be examined.
bool SameFile(const std::string& a, const std::string& b);
// Whether path is the system's null device (/dev/null, NUL), which takes any write and keeps none.
bool IsNullDevice(const std::string& path);
// The size in bytes, or -1 when the file cannot be examined.
std::int64_t FileSizeOf(const std::string& path);

// Last-write time as MS-DOS date and time, local time: 0 when the file cannot be opened for
// reading (a file that is not a regular file included), 0xFFFFFFFF (-1) when its time cannot be read.
std::uint32_t FileDosDate(const std::string& path);
std::uint32_t ToDosDateTime(std::time_t t);
std::time_t FromDosDateTime(std::uint32_t dosDate);
