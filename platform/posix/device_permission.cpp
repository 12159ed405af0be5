/*
 * Stats the refused device, tests its group bits against the process's own groups, and hands the
 * names to the reason texts. An id without a database entry is shown as its number.
 */
#include "platform/posix/device_permission.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "platform/serial/serial_open_error.h"

namespace {

bool InGroup(gid_t gid) {
  // getgroups need not list the effective group, so it is tested on its own.
  if (::getegid() == gid) return true;
  const int count = ::getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  const int got = ::getgroups(count, groups.data());
  for (int i = 0; i < got; ++i) {
    if (groups[static_cast<std::size_t>(i)] == gid) return true;
  }
  return false;
}

std::string GroupName(gid_t gid) {
  if (const struct group* g = ::getgrgid(gid)) return g->gr_name;
  return std::to_string(gid);
}

std::string UserName(uid_t uid) {
  if (const struct passwd* p = ::getpwuid(uid)) return p->pw_name;
  return std::to_string(uid);
}

}  // namespace

std::string PermissionDeniedReason(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return SerialOpenReason(SerialOpenFailure::NoPermission);
  // Both bits are needed: 0660 passes, while 0640 does not and gets the mode text.
  const bool groupReadWrite = (st.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
  if (groupReadWrite && !InGroup(st.st_gid)) return JoinGroupReason(GroupName(st.st_gid));
  char mode[8];
  // The mask drops the file type: a character device's st_mode of 020660 prints as 0660.
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
  return DeviceModeReason(UserName(st.st_uid), GroupName(st.st_gid), mode);
}
