/*
 * Picks the folder for the settings file and records why when it is not the first choice.
 * locateSettings takes a non-empty home folder outright; otherwise it derives the program's
 * folder, rejects it when isInsideFolder matches a system root or folderIsWritable fails, and
 * turns to the per-user folder. Each result is built by in(), so appDir and settingsFile agree.
 * The only state kept between calls is a probe counter, but the disk is touched: folders may be
 * created, and a probe file briefly.
 */
#include "store/SettingsLocation.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "store/UserFolder.h"

namespace velmora {

namespace {

namespace fs = std::filesystem;
using userfolder::pathOf;
using userfolder::textOf;

std::string withSlash(std::string folder) {
  // The empty test must come first: back() on an empty string is undefined.
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

SettingsLocation in(const std::string& folder, std::string reason) {
  const std::string dir = withSlash(folder);
  return {dir, dir + kSettingsFileName, std::move(reason)};
}

// Empty when the folder is there (made now or before); otherwise why not.
std::error_code makeFolder(const std::string& folder) {
  std::error_code ec;
  fs::create_directories(pathOf(folder), ec);
  std::error_code is_ec;
  if (fs::is_directory(pathOf(folder), is_ec)) return {};
  // Creation may report no error although something else holds the name; the substitute code keeps
  // that failure from looking like success.
  return ec ? ec : std::make_error_code(std::errc::not_a_directory);
}

}  // namespace

std::string folderErrorText(const std::error_code& ec) {
  const std::string system = ec.message();
  const char* own = nullptr;
  // Comparing with std::errc matches by meaning, so Windows' own error numbers find these words
  // too.
  if (ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted) own = "没有权限";
  else if (ec == std::errc::read_only_file_system) own = "只读文件系统";
  else if (ec == std::errc::no_space_on_device) own = "磁盘已满";
  else if (ec == std::errc::not_a_directory) own = "路径中有一项不是文件夹";
  else if (ec == std::errc::no_such_file_or_directory) own = "路径不存在";
  else if (ec == std::errc::filename_too_long) own = "路径太长";
  return own ? std::string(own) + " (" + system + ")" : system;
}

bool folderIsWritable(const std::string& folder) {
  if (!userfolder::bitsAllowWriting(folder)) return false;
  // Permission bits do not tell everything (read-only mounts, ACLs): try it.
  static std::atomic<unsigned> counter{0};
  // Opening truncates, so the name must not meet an existing file: the clock separates runs, the
  // counter calls within one run.
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  const fs::path probe = pathOf(folder) / (".velmora-probe-" + std::to_string(stamp) + "-" +
                                             std::to_string(counter.fetch_add(1)));
  bool ok = false;
  {
    std::ofstream out(probe, std::ios::binary | std::ios::trunc);
    // Without the flush the byte could stay in the buffer and a full disk go unnoticed.
    ok = out.good() && (out << 'x') && out.flush().good();
  }
  // The stream was closed at the end of its block; Windows would refuse to remove it while open.
  std::error_code ec;
  fs::remove(probe, ec);
  return ok;
}

bool isInsideFolder(const std::string& folder, const std::vector<std::string>& roots) {
  const fs::path inner = pathOf(folder).lexically_normal();
  for (const std::string& root : roots) {
    if (root.empty()) continue;
    const fs::path outer = pathOf(root).lexically_normal();
    auto i = inner.begin();
    bool inside = true;
    for (auto o = outer.begin(); o != outer.end(); ++o) {
      // "/usr/" ends in an empty part.
      if (o->empty()) continue;
      // Whole parts are compared, not characters: "/usr/bin" lies inside "/usr", but "/usrlocal"
      // does not.
      if (i == inner.end() || !userfolder::sameName(textOf(*i), textOf(*o))) {
        inside = false;
        break;
      }
      ++i;
    }
    if (inside) return true;
  }
  return false;
}

SettingsLocation locateSettings(const std::string& programPath, const std::optional<std::string>& home,
                                const UserFolders& user, const std::vector<std::string>& systemFolders) {
  // The operator's folder, writable or not: a folder that cannot be written
  // still gives its settings, and the store says what cannot be saved.
  if (home && !home->empty()) {
    SettingsLocation location = in(*home, {});
    if (const std::error_code ec = makeFolder(*home)) {
      location.folderProblem = "无法建立文件夹" + *home + "：" + folderErrorText(ec);
    }
    return location;
  }
  std::error_code ec;
  // Makes a bare program name yield the current folder as its parent.
  fs::path program = fs::absolute(pathOf(programPath), ec);
  if (ec) program = pathOf(programPath);
  std::string folder = textOf(program.parent_path());
  if (folder.empty()) folder = ".";

  // The system folders are tested before the probe, so no probe file is ever created in them.
  std::string reason;
  // A package's folder is never written, whoever runs the program: nothing
  // would remove the files when the package goes.
  if (isInsideFolder(folder, systemFolders)) {
    reason = "the program is installed in the system folder " + folder;
  } else if (!folderIsWritable(folder)) {
    reason = "the folder " + folder + " cannot be written";
  } else {
    return in(folder, {});
  }
  const std::string userFolder = userSettingsFolder(user);
  // With nowhere else to go, the rejected folder is used after all, and the reason says both
  // things.
  if (userFolder.empty()) return in(folder, reason + ", and no per-user folder is known");
  makeFolder(userFolder);
  return in(userFolder, reason);
}

}  // namespace velmora
