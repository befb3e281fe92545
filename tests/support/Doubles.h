#pragma once
// Recorded boxes, a fixed clock, in-memory files, INI and registry sources.
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/FileSystem.h"
#include "store/IniFile.h"
#include "store/RegistrySource.h"

namespace velmora::test {

class RecordingDialogs : public Dialogs {
 public:
  struct Box {
    std::string kind;  // "error", "confirm", "warning"
    std::string title;
    std::string text;
  };
  void error(const std::string& title, const std::string& text) override { boxes.push_back({"error", title, text}); }
  bool confirm(const std::string& title, const std::string& text) override {
    boxes.push_back({"confirm", title, text});
    return answerOk;
  }
  void warning(const std::string& title, const std::string& text) override {
    boxes.push_back({"warning", title, text});
    // A modal box: what happens while the operator has not answered it.
    if (whileWarningOpen) whileWarningOpen();
  }
  std::function<void()> whileWarningOpen;
  std::vector<Box> boxes;
  bool answerOk = false;  // Cancel is the default button
};

class FixedClock : public Clock {
 public:
  LocalDateTime now() const override { return time; }
  LocalDateTime time{2026, 12, 20, 9, 30, 0};
};

class MemoryFileSystem : public FileSystem {
 public:
  bool exists(const std::string& path) const override { return files.count(path) || dirs.count(trimSlash(path)); }
  bool makeDirs(const std::string& path) override;
  std::optional<std::string> readFile(const std::string& path) const override;
  bool writeFileAtomic(const std::string& path, const std::string& content) override;
  std::vector<std::string> listFiles(const std::string& folder) const override;
  // Files whose name holds ".tmp" stand for an interrupted save's leftovers.
  int removeStaleTemporaryFiles(const std::string& folder) override;

  std::map<std::string, std::string> files;
  std::set<std::string> dirs;
  std::set<std::string> unreadable;
  bool failMakeDirs = false;
  bool failWrites = false;
  int writeCount = 0;

 private:
  static std::string trimSlash(const std::string& p) {
    return (!p.empty() && p.back() == '/') ? p.substr(0, p.size() - 1) : p;
  }
};

// INI files held in memory; flush() copies the pending writes into "disk".
class MemoryIniFactory : public IniFileFactory {
 public:
  using Sections = std::map<std::string, std::map<std::string, std::string>>;
  std::unique_ptr<IniFile> open(const std::string& path) override;

  std::map<std::string, Sections> disk;
  bool failFlush = false;  // flush() throws SettingsNotSaved with the changes
  bool failOpen = false;
  int flushes = 0;
  std::vector<SettingsProblem> problems;  // what every file opened reports
};

class MemoryRegistry : public RegistrySource {
 public:
  bool openKey(std::uint32_t root, const std::string& keyPath, bool create) override;
  bool valueExists(std::uint32_t root, const std::string& keyPath, const std::string& name) override;
  std::optional<std::string> readValue(std::uint32_t root, const std::string& keyPath,
                                       const std::string& name) override;
  void writeValue(std::uint32_t root, const std::string& keyPath, const std::string& name,
                  const std::string& value) override;

  // (root, key path) -> value name -> data
  std::map<std::pair<std::uint32_t, std::string>, std::map<std::string, std::string>> keys;
  bool failWrites = false;
};

}  // namespace velmora::test
