/*
 * Gives the station file access in which failures of the file system come back as false, an empty
 * optional or a shorter list. A replacement is first written in full to a uniquely named neighbour
 * of the target and only then renamed over it, so a failed write leaves the old content in place.
 * The temporary name carries the writer's process number, which the clean-up reads back to tell
 * leftovers from a write still in progress.
 */
#include "platform/StdFileSystem.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#endif

namespace velmora {

namespace fs = std::filesystem;

namespace {

// The station's texts are UTF-8; a path built from char would be read in the
// system's narrow code page on Windows.
fs::path toPath(const std::string& utf8) {
  return fs::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

// The serial separates calls inside one program and, off Windows, the process number separates
// programs. The first call in process 812 for "a.txt" gives "a.txt.tmp812_0", a shape that
// tempWriterOf depends on.
std::string tempNameFor(const fs::path& target) {
  static std::atomic<unsigned> serial{0};
#ifdef _WIN32
  const unsigned long pid = 0;
#else
  const unsigned long pid = static_cast<unsigned long>(::getpid());
#endif
  std::u8string name = target.filename().u8string();
  std::string suffix = ".tmp" + std::to_string(pid) + "_" + std::to_string(serial++);
  name += std::u8string(suffix.begin(), suffix.end());
  return std::string(reinterpret_cast<const char*>(name.data()), name.size());
}

#ifndef _WIN32
bool writeAllAndSync(const fs::path& path, const std::string& content) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const char* p = content.data();
  std::size_t left = content.size();
  bool ok = true;
  // One call may take fewer bytes than asked, so p and left move on by what it took; an
  // interrupted call is repeated with both unchanged.
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  // The data must be on disk before the caller renames the file, or a power loss could leave the
  // target's name on incomplete content.
  if (ok && ::fsync(fd) != 0) ok = false;
  if (::close(fd) != 0) ok = false;
  return ok;
}

// The rename itself is only durable once the folder's entry is on disk.
void syncFolder(const fs::path& folder) {
  // A bare file name has an empty parent path, meaning the current folder. Failures are ignored
  // here, because the rename has already happened.
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}
#else
bool writeAllAndSync(const fs::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  out.flush();
  return static_cast<bool>(out);
}
void syncFolder(const fs::path&) {}
#endif

// The writer's process number when name is one of tempNameFor's names
// ("<target>.tmp<pid>_<serial>"), else -1.
long tempWriterOf(const std::string& name) {
  const std::size_t at = name.rfind(".tmp");
  // In "a.txt.tmp812_3" at is 5, rest is "812_3" and bar is 3. A name that begins with ".tmp" has
  // no target part and is left alone.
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
#ifdef _WIN32
  (void)pid;
  return false;
#else
  // Zero and negative numbers are excluded because kill takes them as process groups.
  if (pid <= 0 || pid == static_cast<long>(::getpid())) return false;
  // Signal 0 delivers nothing and only probes; EPERM means the process exists but may not be
  // signalled.
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
#endif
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
  // create_directories reports false for a folder that was already there, so the answer comes from
  // what exists afterwards.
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
  // The temporary file shares the target's folder because a rename cannot cross file systems.
  const fs::path temp = target.parent_path() / toPath(tempNameFor(target));
  std::error_code ec;
  if (!writeAllAndSync(temp, content)) {
    fs::remove(temp, ec);
    return false;
  }
  fs::rename(temp, target, ec);
  if (ec) {
    fs::remove(temp, ec);
    return false;
  }
  syncFolder(target.parent_path());
  return true;
}

std::vector<std::string> StdFileSystem::listFiles(const std::string& folder) const {
  std::vector<std::string> names;
  std::error_code ec;
  // An unreadable folder gives an empty list, and an error midway ends it with the names found so
  // far.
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
