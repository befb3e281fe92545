#pragma once
// Where the station keeps its files: the settings file "velmora.ini" and the
// HistoryDaily tree beside the program file, or in the folder given with
// --home. A program installed in a system folder (by a package: /usr/bin,
// /opt/..., C:\Program Files\...), or one whose folder cannot be written,
// keeps them in the per-user configuration folder instead:
// $XDG_CONFIG_HOME/velmora or ~/.config/velmora on Linux, %APPDATA%\Velmora
// on Windows. Paths are UTF-8 with '/' separators on both systems.
#include <optional>
#include <system_error>
#include <string>
#include <vector>

namespace velmora {

struct SettingsLocation {
  std::string appDir;        // ends with '/'
  std::string settingsFile;  // appDir + "velmora.ini"
  // Empty when the first choice was used; otherwise why it was not.
  std::string fallbackReason;
  // Empty, or why the --home folder could not be made, in the station's
  // words with the system's beside them: "无法建立文件夹DIR：没有权限 (Permission denied)".
  std::string folderProblem;
};

// A file system error in the station's words, with the system's text in
// brackets: "没有权限 (Permission denied)"; the system's text alone where the
// station has no word for it.
std::string folderErrorText(const std::error_code& ec);

// The per-user folder's parents, from the environment.
struct UserFolders {
  std::string xdgConfigHome;  // $XDG_CONFIG_HOME, ignored unless an absolute path (Linux)
  std::string home;           // $HOME (Linux)
  std::string appData = {};   // %APPDATA%, ignored unless an absolute path (Windows)
  static UserFolders fromEnvironment();
};

// The folders where packages install programs: /usr, /opt, /bin, /sbin,
// /lib and /snap on Linux; the program-files folders and the system folder
// (from the environment) on Windows.
std::vector<std::string> systemProgramFolders();

// programPath: the program file's full path (a bare name resolves against
// the current folder). home: the --home folder, if given: always used
// (created where missing), even where it cannot be written; the settings
// store then tells the operator that this run's changes cannot be saved.
// Without it, the program's folder is used unless it lies in one of
// systemFolders or cannot be written (probed by creating a file in it);
// then the per-user folder is used (created where missing).
SettingsLocation locateSettings(const std::string& programPath, const std::optional<std::string>& home,
                                const UserFolders& user = UserFolders::fromEnvironment(),
                                const std::vector<std::string>& systemFolders = systemProgramFolders());

// Whether a file can be created in the folder, and its permission bits let
// this process write there (root writes anywhere, but a folder the bits
// close is not meant for it).
bool folderIsWritable(const std::string& folder);

// Whether folder is one of roots or lies inside one (without regard to case
// on Windows).
bool isInsideFolder(const std::string& folder, const std::vector<std::string>& roots);

// The per-user configuration folder of the station (without a trailing '/'),
// or empty when neither variable gives one.
std::string userSettingsFolder(const UserFolders& user);

inline constexpr const char* kSettingsFileName = "velmora.ini";

}  // namespace velmora
