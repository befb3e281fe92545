#include "platform/StdFileSystem.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/StdFileWrite.h"

namespace velmora {

namespace fs = std::filesystem;

namespace {

// The station's texts are UTF-8; a path built from char would be read in the
// system's narrow code page on Windows.
fs::path toPath(const std::string& utf8) {
  return fs::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

std::string tempNameFor(const fs::path& target) {
  static std::atomic<unsigned> serial{0};
  std::u8string name = target.filename().u8string();
  std::string suffix = ".tmp" + std::to_string(filewrite::processId()) + "_" + std::to_string(serial++);
  name += std::u8string(suffix.begin(), suffix.end());
  return std::string(reinterpret_cast<const char*>(name.data()), name.size());
}

}  // namespace

bool StdFileSystem::exists(const std::string& path) const {
  std::error_code ec;
  return fs::exists(toPath(path), ec);
}

bool StdFileSystem::makeDirs(const std::string& path) {
  std::error_code ec;
  const fs::path p = toPath(path);
  fs::create_directories(p, ec);
  return fs::is_directory(p, ec);
}

std::optional<std::string> StdFileSystem::readFile(const std::string& path) const {
  const fs::path p = toPath(path);
  std::error_code ec;
  if (!fs::is_regular_file(p, ec)) return std::nullopt;
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return content.str();
}

bool StdFileSystem::writeFileAtomic(const std::string& path, const std::string& content) {
  const fs::path target = toPath(path);
  const fs::path temp = target.parent_path() / toPath(tempNameFor(target));
  std::error_code ec;
  if (!filewrite::writeAllAndSync(temp, content) || !filewrite::replaceWith(temp, target)) {
    fs::remove(temp, ec);
    return false;
  }
  return true;
}

}  // namespace velmora
