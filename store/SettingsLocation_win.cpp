#include <windows.h>

#include <vector>

#include "platform/WideText_win.h"
#include "store/SettingsLocation.h"
#include "store/UserFolder.h"

namespace velmora {

namespace {

// A variable of the wide environment as UTF-8, empty when unset.
std::string environmentText(const wchar_t* name) {
  // Wide: a user name in Chinese is part of the folder's path, and the
  // narrow environment holds it in the ANSI code page, or as "?".
  std::wstring value(MAX_PATH, L'\0');
  DWORD n = GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
  if (n > value.size()) {
    value.resize(n);
    n = GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
  }
  if (n > 0 && n < value.size()) return wideToUtf8(value.substr(0, n));
  return {};
}

}  // namespace

UserFolders UserFolders::fromEnvironment() {
  UserFolders u;
  u.appData = environmentText(L"APPDATA");
  return u;
}

std::string userSettingsFolder(const UserFolders& user) {
  using userfolder::pathOf;
  using userfolder::textOf;
  if (user.appData.empty() || !pathOf(user.appData).is_absolute()) return {};
  return textOf(pathOf(user.appData) / "Velmora");
}

std::vector<std::string> systemProgramFolders() {
  std::vector<std::string> folders;
  for (const wchar_t* name : {L"ProgramFiles", L"ProgramFiles(x86)", L"ProgramW6432", L"SystemRoot"}) {
    std::string folder = environmentText(name);
    if (!folder.empty() && userfolder::pathOf(folder).is_absolute()) folders.push_back(folder);
  }
  return folders;
}

namespace userfolder {

// The probe alone tells on Windows: its access lists are no bits.
bool bitsAllowWriting(const std::string&) { return true; }

bool sameName(const std::string& a, const std::string& b) {
  const std::wstring wa = utf8ToWide(a);
  const std::wstring wb = utf8ToWide(b);
  return CompareStringOrdinal(wa.data(), static_cast<int>(wa.size()), wb.data(), static_cast<int>(wb.size()),
                              TRUE) == CSTR_EQUAL;
}

}  // namespace userfolder

}  // namespace velmora
