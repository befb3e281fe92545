#include "platform/AppendFile.h"

#include <cerrno>

#ifdef _WIN32
#include "platform/WideText_win.h"
#endif

namespace velmora {

bool AppendFile::open(const std::string& path) {
  close();
#ifdef _WIN32
  file_ = _wfopen(utf8ToWide(path).c_str(), L"ab");
#else
  file_ = std::fopen(path.c_str(), "ab");
#endif
  if (!file_) return failed();
  path_ = path;
  return true;
}

bool AppendFile::append(const std::string& bytes) {
  if (!file_) return false;
  return std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size() || failed();
}

bool AppendFile::flush() {
  if (!file_) return false;
  return std::fflush(file_) == 0 || failed();
}

bool AppendFile::failed() {
  error_ = std::error_code(errno ? errno : EIO, std::generic_category());
  return false;
}

void AppendFile::close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  path_.clear();
}

}  // namespace velmora
