// The history log and the settings location on Windows' own file calls:
// Chinese folder and file names (the system's ANSI code page is not 936
// here, so a narrow call would name the files wrongly), CRLF written once,
// the program folder and the per-user fallback under %APPDATA%.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/StdFileSystem.h"
#include "store/HistoryLog.h"
#include "store/SettingsLocation.h"
#include "tests/store/TempFolder.h"
#include "tests/support/Doubles.h"

using namespace velmora;
using namespace velmora::test;

namespace {

std::wstring wide(const std::string& utf8) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), w.data(), n);
  return w;
}

// The names in a folder as the system lists them.
std::vector<std::wstring> namesIn(const std::string& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileW(wide(folder + "/*").c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(name);
  } while (FindNextFileW(h, &found));
  FindClose(h);
  return names;
}

std::string rawBytes(const std::string& path) {
  HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "(cannot open)";
  std::string out;
  char buf[4096];
  DWORD n = 0;
  while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0) out.append(buf, n);
  CloseHandle(h);
  return out;
}

bool isFolder(const std::string& path) {
  const DWORD a = GetFileAttributesW(wide(path).c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

TEST(WindowsHistory, ChineseNamesOnDiskAndGbkLinesWithOneCrlf) {
  TempFolder tmp;
  StdFileSystem files;
  FixedClock clock;
  VectorHistoryLines memo;
  const std::string appDir = tmp / "测试站/";
  ASSERT_TRUE(CreateDirectoryW(wide(appDir).c_str(), nullptr));
  HistoryLog log(files, clock, memo);
  log.prepare(appDir);
  log.AppendHistory("00000001,00000002,表号12");
  log.AppendHistory("00000002,00000003,7");

  const std::string month = appDir + "HistoryDaily/2026/12";
  EXPECT_EQ(namesIn(tmp.path()), std::vector<std::wstring>{L"测试站"});
  EXPECT_EQ(namesIn(month), std::vector<std::wstring>{L"历史日志2026年12月20日_0.txt"});
  // 表 B1ED, 号 BAC5 in GBK.
  EXPECT_EQ(rawBytes(month + "/历史日志2026年12月20日_0.txt"),
            "0001,2026-12-20 09:30:00,00000001,00000002,\xB1\xED\xBA\xC5" "12\r\n"
            "0002,2026-12-20 09:30:00,00000002,00000003,7\r\n");

  // A restart on the same day loads the file and numbers on.
  VectorHistoryLines again;
  HistoryLog restarted(files, clock, again);
  restarted.prepare(appDir);
  ASSERT_EQ(again.lines().size(), 2u);
  EXPECT_EQ(again.lines()[0], "0001,2026-12-20 09:30:00,00000001,00000002,表号12");
  restarted.AppendHistory("a,b,c");
  EXPECT_EQ(again.lines().back(), "0003,2026-12-20 09:30:00,a,b,c");
}

TEST(WindowsSettingsLocation, AProgramFolderWithAChineseNameIsUsed) {
  TempFolder tmp;
  const std::string folder = tmp / "程序";
  ASSERT_TRUE(CreateDirectoryW(wide(folder).c_str(), nullptr));
  const SettingsLocation loc = locateSettings(folder + "/velmora.exe", std::nullopt, {});
  EXPECT_EQ(loc.fallbackReason, "");
  EXPECT_EQ(loc.appDir, folder + "/");
  EXPECT_EQ(loc.settingsFile, folder + "/velmora.ini");
  EXPECT_EQ(namesIn(folder), std::vector<std::wstring>{});  // the probe is gone
}

TEST(WindowsSettingsLocation, AFolderThatCannotBeWrittenFallsBackToAppData) {
  TempFolder tmp;
  // A file where the program's folder would be: nothing can be created in it.
  writeText(tmp / "Program Files", "");
  const std::string appData = tmp / "用户/AppData/Roaming";
  const SettingsLocation loc = locateSettings(tmp / "Program Files/velmora.exe", std::nullopt, {"", "", appData});
  EXPECT_EQ(loc.appDir, appData + "/Velmora/");
  EXPECT_EQ(loc.settingsFile, appData + "/Velmora/velmora.ini");
  EXPECT_TRUE(isFolder(appData + "/Velmora"));
  EXPECT_NE(loc.fallbackReason.find("Program Files"), std::string::npos) << loc.fallbackReason;

  // No usable %APPDATA%: the station stays and says why.
  for (const std::string bad : {"", "AppData/Roaming"}) {
    const SettingsLocation stay = locateSettings(tmp / "Program Files/velmora.exe", std::nullopt, {"", "", bad});
    EXPECT_EQ(stay.settingsFile, tmp / "Program Files/velmora.ini") << bad;
    EXPECT_NE(stay.fallbackReason.find("no per-user folder"), std::string::npos) << stay.fallbackReason;
  }
}

// An installed station (under Program Files, from the environment, in any
// case of its letters) keeps its files under %APPDATA%, even when run as
// an administrator who could write there.
TEST(WindowsSettingsLocation, AProgramUnderProgramFilesUsesAppData) {
  TempFolder tmp;
  const std::string programFiles = tmp / "Program Files";
  ASSERT_TRUE(CreateDirectoryW(wide(programFiles).c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW(wide(programFiles + "/Velmora").c_str(), nullptr));
  wchar_t saved[1024] = {};
  const DWORD had = GetEnvironmentVariableW(L"ProgramFiles", saved, 1024);
  SetEnvironmentVariableW(L"ProgramFiles", wide(programFiles).c_str());
  const std::vector<std::string> system = systemProgramFolders();
  SetEnvironmentVariableW(L"ProgramFiles", had ? saved : nullptr);
  ASSERT_NE(std::find(system.begin(), system.end(), programFiles), system.end());

  const std::string appData = tmp / "AppData/Roaming";
  std::string shouted = programFiles;
  for (char& c : shouted) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  for (const std::string& folder : {programFiles, shouted}) {
    const SettingsLocation loc = locateSettings(folder + "/Velmora/velmora.exe", std::nullopt, {"", "", appData}, system);
    EXPECT_EQ(loc.settingsFile, appData + "/Velmora/velmora.ini") << folder;
    EXPECT_NE(loc.fallbackReason.find("system folder"), std::string::npos) << loc.fallbackReason;
  }
  EXPECT_EQ(namesIn(programFiles + "/Velmora"), std::vector<std::wstring>{});
}

TEST(WindowsSettingsLocation, AppDataIsReadAsWideText) {
  wchar_t saved[1024] = {};
  const DWORD had = GetEnvironmentVariableW(L"APPDATA", saved, 1024);
  SetEnvironmentVariableW(L"APPDATA", L"C:\\Users\\张三\\AppData\\Roaming");
  const UserFolders user = UserFolders::fromEnvironment();
  SetEnvironmentVariableW(L"APPDATA", had ? saved : nullptr);
  EXPECT_EQ(user.appData, "C:\\Users\\张三\\AppData\\Roaming");
  EXPECT_EQ(userSettingsFolder(user), "C:/Users/张三/AppData/Roaming/Velmora");
}

}  // namespace
