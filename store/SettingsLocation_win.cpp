#include <windows.h>

#include "platform/WideText_win.h"
#include "store/SettingsLocation.h"
#include "store/UserFolder.h"

namespace velmora {

UserFolders UserFolders::fromEnvironment() {
  UserFolders u;
  // Wide: a user name in Chinese is part of the folder's path, and the
  // narrow environment holds it in the ANSI code page, or as "?".
  std::wstring value(MAX_PATH, L'\0');
  DWORD n = GetEnvironmentVariableW(L"APPDATA", value.data(), static_cast<DWORD>(value.size()));
  if (n > value.size()) {
    value.resize(n);
    n = GetEnvironmentVariableW(L"APPDATA", value.data(), static_cast<DWORD>(value.size()));
  }
  if (n > 0 && n < value.size()) u.appData = wideToUtf8(value.substr(0, n));
  return u;
}

std::string userSettingsFolder(const UserFolders& user) {
  using userfolder::pathOf;
  using userfolder::textOf;
  if (user.appData.empty() || !pathOf(user.appData).is_absolute()) return {};
  return textOf(pathOf(user.appData) / "Velmora");
}

}  // namespace velmora
