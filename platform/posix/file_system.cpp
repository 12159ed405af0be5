/*
 * Wraps POSIX descriptors and path calls so that a failed file operation becomes an EInOutError
 * with the errno value, the action and the path. A File owns one descriptor: the openers make it,
 * a move hands it on, and Close or the destructor ends it. Closing or moving from a File leaves Fd
 * at -1, and calls that need the descriptor then report EBADF. The path functions after the class
 * answer through their result instead, except ReplaceFile, which throws.
 */
#include "platform/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/dos_date.h"
#include "platform/exceptions.h"

namespace {

[[noreturn]] void Fail(const std::string& what, const std::string& path, int err) {
  throw EInOutError(err, what + " " + path + ": " + std::strerror(err));
}

// What a path is when it is not a regular file, for the reason a refusal gives.
const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "of an unknown kind";
}

[[noreturn]] void NotRegular(const std::string& path, mode_t mode) {
  throw EInOutError(S_ISDIR(mode) ? EISDIR : EINVAL,
                    "Cannot open " + path + ": it is not a regular file (" + KindOf(mode) + ")");
}

// A FIFO nobody writes to blocks a plain open for ever, and no signal handler of ours can end
// that wait; a device may act on being opened. So a path is looked at first and opened without
// blocking, and what was opened is looked at again, in case the path changed in between.
// -1 with errno when the open fails; -2 with the mode in kind when it is not a regular file.
int OpenRegularForReading(const std::string& path, mode_t& kind) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    kind = st.st_mode;
    return -2;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  if (::fstat(fd, &st) != 0) {
    // close may change errno, and the caller reports the fstat error from it.
    const int err = errno;
    ::close(fd);
    errno = err;
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    kind = st.st_mode;
    return -2;
  }
  // Reads of a regular file never wait anyway; the flag goes so nothing else sees it.
  if (const int flags = ::fcntl(fd, F_GETFL); flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

}  // namespace

File::~File() {
  if (Fd >= 0) ::close(Fd);
}

File::File(File&& other) noexcept : Fd(other.Fd), Name(std::move(other.Name)) { other.Fd = -1; }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (Fd >= 0) ::close(Fd);
    Fd = other.Fd;
    Name = std::move(other.Name);
    other.Fd = -1;
  }
  return *this;
}

File File::OpenRead(const std::string& path) {
  mode_t kind = 0;
  const int fd = OpenRegularForReading(path, kind);
  if (fd == -2) NotRegular(path, kind);
  if (fd < 0) Fail("Cannot open", path, errno);
  return File(fd, path);
}

File File::OpenReadWrite(const std::string& path) {
  // O_NOFOLLOW refuses a symlink as the last part of the path with ELOOP; links among the
  // directories above it are still followed.
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) Fail("Cannot open", path, errno);
  return File(fd, path);
}

File File::Create(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    if (S_ISLNK(st.st_mode)) Fail("Cannot create", path, ELOOP);
    // The old file is unlinked rather than truncated, so its other hard links and open descriptors
    // keep the old contents. A directory or device is left alone, and O_EXCL then fails the open
    // with EEXIST, as it does when the name reappears in between.
    if (S_ISREG(st.st_mode) && ::unlink(path.c_str()) != 0) Fail("Cannot replace", path, errno);
  }
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) Fail("Cannot create", path, errno);
  return File(fd, path);
}

File File::CreateUnique(const std::string& prefix) {
  std::string name = prefix + "XXXXXX";
  // mkstemp overwrites the six X's in place, so name is the real path afterwards; the error text
  // spells out the template instead.
  const int fd = ::mkstemp(name.data());
  if (fd < 0) Fail("Cannot create", prefix + "XXXXXX", errno);
  return File(fd, name);
}

std::size_t File::Read(void* buffer, std::size_t n) {
  if (Fd < 0) Fail("Cannot read", Name, EBADF);
  std::size_t total = 0;
  auto* p = static_cast<char*>(buffer);
  // One read may return fewer bytes than asked, so it repeats until n are in or the file ends. A
  // result below n therefore means end of file, not an error.
  while (total < n) {
    const ssize_t got = ::read(Fd, p + total, n - total);
    if (got < 0) {
      if (errno == EINTR) continue;
      Fail("Cannot read", Name, errno);
    }
    if (got == 0) break;
    total += static_cast<std::size_t>(got);
  }
  return total;
}

std::size_t File::Write(const void* buffer, std::size_t n) {
  if (Fd < 0) Fail("Cannot write", Name, EBADF);
  std::size_t total = 0;
  const auto* p = static_cast<const char*>(buffer);
  while (total < n) {
    const ssize_t put = ::write(Fd, p + total, n - total);
    if (put < 0) {
      if (errno == EINTR) continue;
      Fail("Cannot write", Name, errno);
    }
    // Repeating a write that accepts nothing could loop for ever, so it is reported as a full
    // disk.
    if (put == 0) Fail("Cannot write", Name, ENOSPC);
    total += static_cast<std::size_t>(put);
  }
  return total;
}

void File::Seek(std::int64_t offset) {
  if (Fd < 0 || ::lseek(Fd, offset, SEEK_SET) < 0) Fail("Cannot seek in", Name, Fd < 0 ? EBADF : errno);
}

void File::SeekFromEnd(std::int64_t distance) {
  // distance counts back from the end: 22 in a 100-byte file gives position 78. A distance beyond
  // the size makes lseek fail with EINVAL.
  if (Fd < 0 || ::lseek(Fd, -distance, SEEK_END) < 0) Fail("Cannot seek in", Name, Fd < 0 ? EBADF : errno);
}

std::int64_t File::Position() const {
  const off_t pos = Fd < 0 ? -1 : ::lseek(Fd, 0, SEEK_CUR);
  if (pos < 0) Fail("Cannot seek in", Name, Fd < 0 ? EBADF : errno);
  return pos;
}

std::int64_t File::Size() const {
  struct stat st {};
  if (Fd < 0 || ::fstat(Fd, &st) != 0) Fail("Cannot examine", Name, Fd < 0 ? EBADF : errno);
  return st.st_size;
}

void File::SetDosDate(std::uint32_t dosDate) {
  if (Fd < 0) Fail("Cannot date", Name, EBADF);
  const std::time_t t = FromDosDateTime(dosDate);
  struct timespec times[2];
  times[0].tv_sec = t;
  times[0].tv_nsec = 0;
  times[1] = times[0];
  if (::futimens(Fd, times) != 0) Fail("Cannot date", Name, errno);
}

// Makes the file at least length bytes long with its space reserved; a longer file keeps its size.
// Zero or less does nothing, as posix_fallocate would refuse it with EINVAL.
void File::Allocate(std::int64_t length) {
  if (Fd < 0) Fail("Cannot reserve space in", Name, EBADF);
  if (length <= 0) return;
  int err = 0;
  // posix_fallocate returns its error rather than setting errno.
  do {
    err = ::posix_fallocate(Fd, 0, static_cast<off_t>(length));
  } while (err == EINTR);
  if (err != 0) Fail("Cannot reserve space in", Name, err);
}

std::int64_t File::BlockSize() const {
  struct stat st {};
  if (Fd < 0 || ::fstat(Fd, &st) != 0) Fail("Cannot examine", Name, Fd < 0 ? EBADF : errno);
  return st.st_blksize > 0 ? st.st_blksize : 4096;
}

void File::MakeExecutable() {
  if (Fd < 0 || ::fchmod(Fd, 0755) != 0) Fail("Cannot set the mode of", Name, Fd < 0 ? EBADF : errno);
}

void File::Sync() {
  if (Fd < 0 || ::fsync(Fd) != 0) Fail("Cannot write", Name, Fd < 0 ? EBADF : errno);
}

void File::Close() {
  if (Fd < 0) return;
  // Fd is cleared before the close, so if Fail throws, the destructor does not close the same
  // number again, which another file may have by then. EINTR counts as closed because Linux has
  // already released the descriptor.
  const int fd = Fd;
  Fd = -1;
  if (::close(fd) != 0 && errno != EINTR) Fail("Cannot close", Name, errno);
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void ReplaceFile(const std::string& from, const std::string& to) {
  // rename switches the name in one step, so whoever opens an existing target gets either the old
  // file or the new one. Both paths must be on one filesystem, or it fails with EXDEV.
  if (::rename(from.c_str(), to.c_str()) != 0) Fail("Cannot replace", to, errno);
}

bool DeleteFileQuiet(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool SetReadOnlyHidden(const std::string& path) {
  struct stat st {};
  // lstat makes a symlink fail this test; chmod would otherwise change the file it points to.
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return ::chmod(path.c_str(), st.st_mode & 07555 & ~static_cast<mode_t>(0222)) == 0;
}

bool SetNormalAttributes(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // Only the owner gets write permission back: 0664 made read-only is 0444, and returns as 0644.
  return ::chmod(path.c_str(), (st.st_mode & 07777) | S_IWUSR) == 0;
}

bool IsReadOnly(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && (st.st_mode & 0222) == 0;
}

std::string ExpandFileName(const std::string& path) {
  std::error_code ec;
  auto absolute = std::filesystem::absolute(path, ec);
  if (ec) return path;
  // This works on the text alone: /a/b/../c becomes /a/c even when b is a symlink to somewhere
  // else, and the file need not exist.
  return absolute.lexically_normal().string();
}

std::string NonRegularFileKind(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return {};
  return KindOf(st.st_mode);
}

bool IsSymbolicLink(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {};
  struct stat sb {};
  // Inode numbers repeat across filesystems, so the device must match too. Hard links and symlinks
  // to one file compare equal.
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool IsNullDevice(const std::string& path) {
  struct stat st {};
  struct stat null {};
  return ::stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode) && ::stat("/dev/null", &null) == 0 &&
         st.st_rdev == null.st_rdev;
}

std::int64_t FileSizeOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return -1;
  return st.st_size;
}

std::uint32_t FileDosDate(const std::string& path) {
  mode_t kind = 0;
  const int fd = OpenRegularForReading(path, kind);
  // Covers both -1 and -2, so a path that cannot be opened and one that is no regular file give 0;
  // 0xFFFFFFFF is kept for a failed fstat.
  if (fd < 0) return 0;
  struct stat st {};
  const bool ok = ::fstat(fd, &st) == 0;
  ::close(fd);
  if (!ok) return 0xFFFFFFFFu;
  return ToDosDateTime(st.st_mtime);
}

std::uint32_t ToDosDateTime(std::time_t t) {
  struct tm tm {};
  if (::localtime_r(&t, &tm) == nullptr) return 0;
  return PackDosDateTime(tm);
}

std::time_t FromDosDateTime(std::uint32_t dosDate) { return DosDateTimeToTime(dosDate); }
