/*
 * These are the POSIX answers behind the choice of settings folder: the user's folders, the
 * package folders, and how permission bits and folder names are judged. The environment is read in
 * fromEnvironment alone; userSettingsFolder works purely on the values it is given.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "store/SettingsLocation.h"
#include "store/UserFolder.h"

namespace velmora {

UserFolders UserFolders::fromEnvironment() {
  UserFolders u;
  // getenv returns null for an unset variable, which must not be assigned to a std::string; the
  // field stays empty then.
  if (const char* v = std::getenv("XDG_CONFIG_HOME")) u.xdgConfigHome = v;
  if (const char* v = std::getenv("HOME")) u.home = v;
  return u;
}

std::string userSettingsFolder(const UserFolders& user) {
  using userfolder::pathOf;
  using userfolder::textOf;
  // A relative XDG_CONFIG_HOME is invalid and ignored.
  if (!user.xdgConfigHome.empty() && user.xdgConfigHome.front() == '/') {
    return textOf(pathOf(user.xdgConfigHome) / "velmora");
  }
  if (!user.home.empty()) return textOf(pathOf(user.home) / ".config" / "velmora");
  return {};
}

std::vector<std::string> systemProgramFolders() {
  return {"/usr", "/opt", "/bin", "/sbin", "/lib", "/lib64", "/snap"};
}

namespace userfolder {

bool bitsAllowWriting(const std::string& folder) {
  struct stat st {};
  // A folder that is not there cannot be judged by its bits; the probe tells.
  if (::stat(folder.c_str(), &st) != 0) return true;
  const uid_t user = ::geteuid();
  // The first class that matches decides alone: the owner of a folder with mode 0577 is refused,
  // although everyone else may write.
  if (st.st_uid == user) return (st.st_mode & S_IWUSR) != 0;
  // Compared separately because getgroups may leave out the effective group.
  bool inGroup = st.st_gid == ::getegid();
  if (!inGroup) {
    const int n = ::getgroups(0, nullptr);
    std::vector<gid_t> groups(n > 0 ? n : 0);
    if (n > 0 && ::getgroups(n, groups.data()) == n) {
      inGroup = std::find(groups.begin(), groups.end(), st.st_gid) != groups.end();
    }
  }
  if (inGroup) return (st.st_mode & S_IWGRP) != 0;
  return (st.st_mode & S_IWOTH) != 0;
}

bool sameName(const std::string& a, const std::string& b) { return a == b; }

}  // namespace userfolder

}  // namespace velmora
