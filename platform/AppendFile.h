#pragma once
// A text file that grows at its end (the line trace): opened for appending,
// created where missing, UTF-8 path also on Windows; bytes written as given.
#include <cstdio>
#include <string>

namespace velmora {

class AppendFile {
 public:
  AppendFile() = default;
  ~AppendFile() { close(); }
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;

  // Opens path for appending (closing another first); false when it cannot.
  bool open(const std::string& path);
  bool isOpen() const { return file_ != nullptr; }
  const std::string& path() const { return path_; }
  // false when the bytes could not all be written.
  bool append(const std::string& bytes);
  // Hands what was appended to the system.
  bool flush();
  void close();

 private:
  std::FILE* file_ = nullptr;
  std::string path_;
};

}  // namespace velmora
