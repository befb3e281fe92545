#include "store/SettingsLocation.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace velmora {

namespace {

namespace fs = std::filesystem;

std::string withSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

SettingsLocation in(const std::string& folder, std::string reason) {
  const std::string dir = withSlash(folder);
  return {dir, dir + kSettingsFileName, std::move(reason)};
}

bool makeFolder(const std::string& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  return fs::is_directory(folder, ec);
}

}  // namespace

UserFolders UserFolders::fromEnvironment() {
  UserFolders u;
  if (const char* v = std::getenv("XDG_CONFIG_HOME")) u.xdgConfigHome = v;
  if (const char* v = std::getenv("HOME")) u.home = v;
  return u;
}

std::string userSettingsFolder(const UserFolders& user) {
  // A relative XDG_CONFIG_HOME is invalid and ignored.
  if (!user.xdgConfigHome.empty() && user.xdgConfigHome.front() == '/') {
    return (fs::path(user.xdgConfigHome) / "velmora").string();
  }
  if (!user.home.empty()) return (fs::path(user.home) / ".config" / "velmora").string();
  return {};
}

bool folderIsWritable(const std::string& folder) {
  // Permission bits do not tell (root, read-only mounts, ACLs): try it.
  static std::atomic<unsigned> counter{0};
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  const fs::path probe = fs::path(folder) / (".velmora-probe-" + std::to_string(stamp) + "-" +
                                             std::to_string(counter.fetch_add(1)));
  bool ok = false;
  {
    std::ofstream out(probe, std::ios::binary | std::ios::trunc);
    ok = out.good() && (out << 'x') && out.flush().good();
  }
  std::error_code ec;
  fs::remove(probe, ec);
  return ok;
}

SettingsLocation locateSettings(const std::string& programPath, const std::optional<std::string>& home,
                                const UserFolders& user) {
  std::string folder;
  if (home && !home->empty()) {
    folder = *home;
    makeFolder(folder);
  } else {
    std::error_code ec;
    fs::path program = fs::absolute(fs::path(programPath), ec);
    if (ec) program = fs::path(programPath);
    folder = program.parent_path().string();
    if (folder.empty()) folder = ".";
  }
  if (folderIsWritable(folder)) return in(folder, {});

  const std::string reason = "the folder " + folder + " cannot be written";
  const std::string userFolder = userSettingsFolder(user);
  if (userFolder.empty()) return in(folder, reason + ", and no per-user folder is known");
  makeFolder(userFolder);
  return in(userFolder, reason);
}

}  // namespace velmora
