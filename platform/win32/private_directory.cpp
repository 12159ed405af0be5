#include "platform/private_directory.h"

#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdlib>

#include "platform/process_signals.h"
#include "platform/win32/unique_names.h"
#include "platform/win32/wide_text.h"

// A directory under the user's own %LOCALAPPDATA% is private by its inherited access list, so
// the checks here are the ones that matter on Windows: a real directory, not a link planted in
// its place. A copy holds its run directory open without sharing; that handle is the lock.
namespace {

// A code outside the listed ones becomes EIO, but the text still describes the original code.
DirectoryRefusal FromWin32(DWORD code) {
  int err = EIO;
  if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) err = ENOENT;
  if (code == ERROR_ACCESS_DENIED) err = EACCES;
  if (code == ERROR_DISK_FULL) err = ENOSPC;
  return {err, SystemErrorText(code)};
}

// The first call counts the terminator and the second does not: a 7-character value gives n = 8,
// then got = 7. If the value grew in between, got is no longer below n and the result is empty, as
// for an unset variable.
std::wstring EnvironmentValue(const wchar_t* name) {
  const DWORD n = GetEnvironmentVariableW(name, nullptr, 0);
  if (n == 0) return {};
  std::wstring value(n, L'\0');
  const DWORD got = GetEnvironmentVariableW(name, value.data(), n);
  value.resize(got < n ? got : 0);
  return value;
}

bool IsDirectory(const std::wstring& path) {
  const DWORD a = GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) && !(a & FILE_ATTRIBUTE_REPARSE_POINT);
}

}  // namespace

// Falls back from %LOCALAPPDATA% to the temporary path and then to the current directory. It only
// composes the path and creates nothing; trailing separators go first so that the join adds
// exactly one.
std::string DefaultPrivateDirectory(const std::string& program) {
  std::wstring base = EnvironmentValue(L"LOCALAPPDATA");
  if (base.empty() || !IsDirectory(base)) {
    wchar_t temp[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
    base = n > 0 && n <= MAX_PATH ? std::wstring(temp, n) : L".";
  }
  while (!base.empty() && (base.back() == L'\\' || base.back() == L'/')) base.pop_back();
  return WideToUtf8(base) + "\\" + program;
}

std::optional<DirectoryRefusal> MakePrivateDirectory(const std::string& directory) {
  const std::wstring wide = Utf8ToWide(directory);
  // An existing name is no failure here, because a later run reuses the directory. It may still be
  // a file or a link, which the attribute checks below find out.
  if (!CreateDirectoryW(wide.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return FromWin32(GetLastError());
  const DWORD a = GetFileAttributesW(wide.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) return FromWin32(GetLastError());
  // Tested before the directory bit, since a link to a directory carries both.
  if (a & FILE_ATTRIBUTE_REPARSE_POINT) return DirectoryRefusal{ELOOP, "it is a link"};
  if (!(a & FILE_ATTRIBUTE_DIRECTORY)) return DirectoryRefusal{ENOTDIR, "it is not a directory"};
  return std::nullopt;
}

// Creating the directory is itself the test for a free name, so two copies can't both win the same
// one. Only a taken name is worth another try; other errors end the loop at once.
MadeDirectory MakeUniqueDirectory(const std::string& prefix) {
  UniqueNames names;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const std::string name = names.Next(prefix);
    if (CreateDirectoryW(Utf8ToWide(name).c_str(), nullptr)) return {name, std::nullopt};
    if (GetLastError() != ERROR_ALREADY_EXISTS) return {"", FromWin32(GetLastError())};
  }
  return {"", DirectoryRefusal{EEXIST, "no unused name"}};
}

// Returns bare names, not paths, and an empty list when the search can't start.
std::vector<std::string> OwnDirectoriesIn(const std::string& directory) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileW(Utf8ToWide(directory + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = found.cFileName;
    // In a do-while loop, continue still evaluates the condition, so the search moves on to the
    // next entry.
    if (name == L"." || name == L"..") continue;
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      names.push_back(WideToUtf8(name));
    }
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return names;
}

// Works one level deep: real subdirectories are skipped, and the final removal then fails and
// leaves the directory in place. No failure is reported to the caller.
void RemoveDirectoryAndFiles(const std::string& directory) {
  WIN32_FIND_DATAW found{};
  const std::wstring wide = Utf8ToWide(directory);
  const HANDLE search = FindFirstFileW((wide + L"\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = found.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::wstring path = wide + L"\\" + name;
      // A link is removed as a link, never what it names; our files may be read-only and hidden.
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) RemoveDirectoryW(path.c_str());
        continue;
      }
      // DeleteFileW refuses a read-only file, so the attributes are cleared first.
      if (found.dwFileAttributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) {
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      }
      DeleteFileW(path.c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  // Comes after FindClose because an open search handle would keep the directory from going away.
  RemoveDirectoryW(wide.c_str());
}

DirectoryLock::DirectoryLock(const std::string& directory, bool wait) {
  const std::wstring wide = Utf8ToWide(directory);
  while (true) {
    // Opened for writing, which this handle shares with nobody: a second copy's lock fails with a
    // sharing violation while this one lives. Reading is shared, so the directory can still be
    // listed (the sweep lists the base it holds), and so is deletion, so the holder can remove it.
    const HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      BY_HANDLE_FILE_INFORMATION info{};
      if (!GetFileInformationByHandle(h, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
          !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        CloseHandle(h);
        Refused = DirectoryRefusal{ELOOP, "it is not a real directory"};
        return;
      }
      Fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), 0);
      if (Fd < 0) {
        CloseHandle(h);
        Refused = DirectoryRefusal{EMFILE, "no descriptor for its handle"};
      }
      return;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_SHARING_VIOLATION) {
      Refused = FromWin32(error);
      return;
    }
    if (!wait) return;
    if (StopSignalArrived()) {
      Refused = DirectoryRefusal{EINTR, "a stop was asked for while another copy held it"};
      return;
    }
    Sleep(50);
  }
}

DirectoryLock::~DirectoryLock() {
  if (Fd >= 0) _close(Fd);
}
