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
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

SettingsLocation in(const std::string& folder, std::string reason) {
  const std::string dir = withSlash(folder);
  return {dir, dir + kSettingsFileName, std::move(reason)};
}

bool makeFolder(const std::string& folder) {
  std::error_code ec;
  fs::create_directories(pathOf(folder), ec);
  return fs::is_directory(pathOf(folder), ec);
}

}  // namespace

bool folderIsWritable(const std::string& folder) {
  // Permission bits do not tell (root, read-only mounts, ACLs): try it.
  static std::atomic<unsigned> counter{0};
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  const fs::path probe = pathOf(folder) / (".velmora-probe-" + std::to_string(stamp) + "-" +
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
    fs::path program = fs::absolute(pathOf(programPath), ec);
    if (ec) program = pathOf(programPath);
    folder = textOf(program.parent_path());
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
