#include <cstdlib>

#include "store/SettingsLocation.h"
#include "store/UserFolder.h"

namespace velmora {

UserFolders UserFolders::fromEnvironment() {
  UserFolders u;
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

}  // namespace velmora
