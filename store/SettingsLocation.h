#pragma once
// Where the station keeps its files: the settings file "velmora.ini" and the
// HistoryDaily tree beside the program file (or in the folder given with
// --home), or in the per-user configuration folder where that folder cannot
// be written (an installed package): $XDG_CONFIG_HOME/velmora or
// ~/.config/velmora on Linux, %APPDATA%\Velmora on Windows. Paths are UTF-8
// with '/' separators on both systems.
#include <optional>
#include <string>

namespace velmora {

struct SettingsLocation {
  std::string appDir;        // ends with '/'
  std::string settingsFile;  // appDir + "velmora.ini"
  // Empty when the first choice was used; otherwise why it was not.
  std::string fallbackReason;
};

// The per-user folder's parents, from the environment.
struct UserFolders {
  std::string xdgConfigHome;  // $XDG_CONFIG_HOME, ignored unless an absolute path (Linux)
  std::string home;           // $HOME (Linux)
  std::string appData = {};   // %APPDATA%, ignored unless an absolute path (Windows)
  static UserFolders fromEnvironment();
};

// programPath: the program file's full path (a bare name resolves against
// the current folder). home: the --home folder, if given (created where
// missing). The chosen folder is probed by creating a file in it; where that
// fails, the per-user folder is used (created where missing).
SettingsLocation locateSettings(const std::string& programPath, const std::optional<std::string>& home,
                                const UserFolders& user = UserFolders::fromEnvironment());

// Whether a file can be created in the folder.
bool folderIsWritable(const std::string& folder);

// The per-user configuration folder of the station (without a trailing '/'),
// or empty when neither variable gives one.
std::string userSettingsFolder(const UserFolders& user);

inline constexpr const char* kSettingsFileName = "velmora.ini";

}  // namespace velmora
