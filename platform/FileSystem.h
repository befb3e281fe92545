#pragma once
// Files and folders the station reads and writes (settings, history).
// Paths are UTF-8 text with '/' separators.
#include <optional>
#include <string>

namespace velmora {

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  virtual bool exists(const std::string& path) const = 0;
  // Creates the folder and its parents where missing; false on failure.
  virtual bool makeDirs(const std::string& path) = 0;
  // The whole content, or nothing when the file cannot be read.
  virtual std::optional<std::string> readFile(const std::string& path) const = 0;
  // Writes to a temporary file in the same folder and renames it over the
  // old one, so a failure never leaves a truncated file; false on failure.
  virtual bool writeFileAtomic(const std::string& path, const std::string& content) = 0;
};

}  // namespace velmora
