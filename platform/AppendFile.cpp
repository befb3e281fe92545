#include "platform/AppendFile.h"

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
  if (file_) path_ = path;
  return file_ != nullptr;
}

bool AppendFile::append(const std::string& bytes) {
  return file_ && std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size();
}

bool AppendFile::flush() { return file_ && std::fflush(file_) == 0; }

void AppendFile::close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  path_.clear();
}

}  // namespace velmora
