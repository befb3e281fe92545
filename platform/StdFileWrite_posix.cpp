/*
 * Provides whole-file replacement and process queries on POSIX calls. A caller first writes the
 * temporary file with writeAllAndSync and then has replaceWith rename it and sync the folder; in
 * that order the target's name does not come to stand for data that is not yet on disk.
 */
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/StdFileWrite.h"

namespace velmora::filewrite {

namespace fs = std::filesystem;

namespace {

// The rename itself is only durable once the folder's entry is on disk.
void syncFolder(const fs::path& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

bool writeAllAndSync(const fs::path& path, const std::string& content) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const char* p = content.data();
  std::size_t left = content.size();
  bool ok = true;
  // A short write moves p and left on by the bytes taken, and EINTR repeats the call unchanged.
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
  if (ok && ::fsync(fd) != 0) ok = false;
  if (::close(fd) != 0) ok = false;
  return ok;
}

bool replaceWith(const fs::path& temp, const fs::path& target) {
  std::error_code ec;
  fs::rename(temp, target, ec);
  if (ec) return false;
  syncFolder(target.parent_path());
  return true;
}

unsigned long processId() { return static_cast<unsigned long>(::getpid()); }

bool processIsRunning(unsigned long pid) {
  // Signal 0 only probes, and EPERM still proves that the process exists.
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

}  // namespace velmora::filewrite
