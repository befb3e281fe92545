#pragma once
// The real file system through std::filesystem. Paths are UTF-8 text.
#include "platform/FileSystem.h"

namespace velmora {

class StdFileSystem : public FileSystem {
 public:
  bool exists(const std::string& path) const override;
  bool makeDirs(const std::string& path) override;
  std::optional<std::string> readFile(const std::string& path) const override;
  bool writeFileAtomic(const std::string& path, const std::string& content) override;
  std::vector<std::string> listFiles(const std::string& folder) const override;
  int removeStaleTemporaryFiles(const std::string& folder) override;
};

}  // namespace velmora
