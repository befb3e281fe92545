#pragma once
// Files and folders the station reads and writes (settings, history).
// Paths are UTF-8 text with '/' separators.
#include <optional>
#include <string>
#include <vector>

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
  // Names (not paths) of the regular files in a folder; empty when the
  // folder is missing or cannot be read.
  virtual std::vector<std::string> listFiles(const std::string& folder) const = 0;
  // Removes the temporary files of writeFileAtomic that a program killed
  // between the write and the rename left in the folder (those of a running
  // program are kept); returns how many went.
  virtual int removeStaleTemporaryFiles(const std::string& folder) = 0;
};

}  // namespace velmora
