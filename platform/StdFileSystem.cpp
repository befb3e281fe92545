#include "platform/StdFileSystem.h"

#include <atomic>
#include <cctype>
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

// The writer's process number when name is one of tempNameFor's names
// ("<target>.tmp<pid>_<serial>"), else -1.
long tempWriterOf(const std::string& name) {
  const std::size_t at = name.rfind(".tmp");
  if (at == std::string::npos || at == 0) return -1;
  const std::string rest = name.substr(at + 4);
  const std::size_t bar = rest.find('_');
  if (bar == std::string::npos || bar == 0 || bar + 1 == rest.size()) return -1;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (i != bar && !std::isdigit(static_cast<unsigned char>(rest[i]))) return -1;
  }
  try {
    return std::stol(rest.substr(0, bar));
  } catch (const std::exception&) {
    return -1;
  }
}

// Another program that still runs may be between its write and its rename.
bool anotherLiveProgram(long pid) {
  if (pid <= 0 || static_cast<unsigned long>(pid) == filewrite::processId()) return false;
  return filewrite::processIsRunning(static_cast<unsigned long>(pid));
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

std::vector<std::string> StdFileSystem::listFiles(const std::string& folder) const {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(toPath(folder), ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeEc;
    if (!it->is_regular_file(typeEc)) continue;
    const std::u8string name = it->path().filename().u8string();
    names.emplace_back(reinterpret_cast<const char*>(name.data()), name.size());
  }
  return names;
}

int StdFileSystem::removeStaleTemporaryFiles(const std::string& folder) {
  int removed = 0;
  const std::string dir = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  for (const std::string& name : listFiles(folder)) {
    const long writer = tempWriterOf(name);
    if (writer < 0 || anotherLiveProgram(writer)) continue;
    std::error_code ec;
    if (fs::remove(toPath(dir + name), ec)) ++removed;
  }
  return removed;
}

}  // namespace velmora
