#pragma once
// A text file that grows at its end (the line trace): opened for appending,
// created where missing, UTF-8 path also on Windows; bytes written as given.
#include <cstdio>
#include <string>
#include <system_error>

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
  // Why the last open, append or flush failed.
  const std::error_code& error() const { return error_; }

 private:
  bool failed();

  std::FILE* file_ = nullptr;
  std::string path_;
  std::error_code error_;
};

}  // namespace velmora
