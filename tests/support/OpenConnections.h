#pragma once
// How many SQLite connections of this process have a record file open
// (Linux only, from /proc/self/fd): each one that has read the file in WAL
// mode holds a descriptor of its -wal until it closes. The file's own
// descriptors tell less: SQLite keeps a closed connection's descriptor
// open while another connection of the process holds a lock on the file
// (closing it would drop the process's locks), and the -shm's is one per
// process.
#ifdef __linux__
#include <unistd.h>

#include <filesystem>
#include <string>

namespace velmora::test {

inline int openConnectionsTo(const std::string& path) {
  const std::string wal = std::filesystem::weakly_canonical(path).string() + "-wal";
  int n = 0;
  std::error_code ec;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    char target[4096];
    const ssize_t len = ::readlink(fd.path().c_str(), target, sizeof target - 1);
    if (len > 0 && std::string(target, static_cast<std::size_t>(len)) == wal) ++n;
  }
  return n;
}

}  // namespace velmora::test
#endif
