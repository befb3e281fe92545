#pragma once
// Real folders for the tests that touch the file system: a fresh temporary
// folder removed afterwards, and a scope in which a root test process loses
// its power to write where the permission bits say no.
#ifdef _WIN32
#include <windows.h>
#else
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace velmora::test {

// Test paths are UTF-8, as the station's are (Windows would read a narrow
// path in its ANSI code page).
inline std::filesystem::path utf8Path(const std::string& path) {
  return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(path.data()), path.size()));
}

class TempFolder {
 public:
#ifdef _WIN32
  // Paths with '/' separators, as the station builds them.
  TempFolder() {
    static std::atomic<unsigned> serial{0};
    const auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
      const auto p = base / ("velmora-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                             std::to_string(serial++));
      if (std::filesystem::create_directory(p)) {
        // UTF-8, like the station's paths (a user's temp folder may have a Chinese name).
        const std::u8string text = p.generic_u8string();
        path_.assign(reinterpret_cast<const char*>(text.data()), text.size());
      }
    }
    if (path_.empty()) throw std::runtime_error("no temporary folder could be made");
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(utf8Path(path_), ec);
  }
#else
  TempFolder() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "velmora-test-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
  }
  ~TempFolder() {
    std::error_code ec;
    // Folders made read-only by a test must be opened again to be removed.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      if (it->is_directory(ec)) ::chmod(it->path().c_str(), 0755);
    }
    ::chmod(path_.c_str(), 0755);
    std::filesystem::remove_all(path_, ec);
  }
#endif
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline void writeText(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(utf8Path(path).parent_path());
  std::ofstream(utf8Path(path), std::ios::binary | std::ios::trunc) << text;
}

inline std::string readText(const std::string& path) {
  std::ifstream in(utf8Path(path), std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Within this scope the process obeys file permission bits even as root
// (the override capabilities are dropped from its effective set and given
// back at the end). Windows has no such override to drop.
#ifdef _WIN32
class ObeyFilePermissions {};
#else
class ObeyFilePermissions {
 public:
  ObeyFilePermissions() {
    if (::geteuid() != 0) return;
    header_ = {_LINUX_CAPABILITY_VERSION_3, 0};
    if (::syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
    reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
    dropped_ = ::syscall(SYS_capset, &header_, reduced) == 0;
  }
  ~ObeyFilePermissions() {
    if (dropped_) ::syscall(SYS_capset, &header_, saved_);
  }
  ObeyFilePermissions(const ObeyFilePermissions&) = delete;
  ObeyFilePermissions& operator=(const ObeyFilePermissions&) = delete;

 private:
  __user_cap_header_struct header_{};
  __user_cap_data_struct saved_[2]{};
  bool dropped_ = false;
};
#endif

// Whether a file can be created in folder right now.
inline bool canCreateFileIn(const std::string& folder) {
  const std::string probe = folder + "/.probe";
  const bool ok = static_cast<bool>(std::ofstream(probe));
  std::remove(probe.c_str());
  return ok;
}

}  // namespace velmora::test
