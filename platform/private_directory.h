#pragma once
// Directories only this user can use, and the lock that marks one as taken by a running process:
// the private temporary directory, and each run's own directory inside it. Nothing here follows a
// symbolic link.
#include <optional>
#include <string>
#include <vector>

// Why a directory cannot serve: Code is the system's error number, Why says it in words.
struct DirectoryRefusal {
  int Code = 0;
  std::string Why;
};

// Where this user's private files of program go when nobody says otherwise: on Linux
// $XDG_RUNTIME_DIR/<program> when that runtime directory is ours and writable, else
// $TMPDIR/<program>-<uid> ($TMPDIR when it names a directory, else /tmp).
std::string DefaultPrivateDirectory(const std::string& program);

// Creates directory when it is missing (mode 0700 exactly, whatever the umask), then checks what is
// there: a real directory, owned by us, mode 0700 ("it is a symbolic link", "its mode is 0755, not
// 0700", ...). Nothing when it is fit for private files.
std::optional<DirectoryRefusal> MakePrivateDirectory(const std::string& directory);

// A new directory, mode 0700, named prefix and six characters that make the name one nobody has
// used. Path is empty and Refusal says why when none could be made.
struct MadeDirectory {
  std::string Path;
  std::optional<DirectoryRefusal> Refusal;
};
MadeDirectory MakeUniqueDirectory(const std::string& prefix);

// The names of the real directories (not links) in directory that belong to us.
std::vector<std::string> OwnDirectoriesIn(const std::string& directory);

// Removes the plain files of directory (read-only ones too: the directory is ours), then the
// directory itself. Nothing is followed: a link is removed as a link. Never raises.
void RemoveDirectoryAndFiles(const std::string& directory);

// A lock on a directory that lasts as long as the object: how a running copy tells the others
// that its directory is in use.
class DirectoryLock {
 public:
  // Waits for a lock another process holds when wait is true; otherwise Held() is false then.
  DirectoryLock(const std::string& directory, bool wait);
  ~DirectoryLock();
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;

  bool Held() const { return Fd >= 0; }
  // Why the directory could not even be opened or locked; nothing when it was locked or is
  // merely held by another process.
  const std::optional<DirectoryRefusal>& Refusal() const { return Refused; }

 private:
  int Fd = -1;
  std::optional<DirectoryRefusal> Refused;
};
