/*
 * Stands in for the disk, the INI store and the registry with plain maps and sets that tests can
 * fill and inspect directly. An INI object takes a private copy of its file's sections when
 * opened, answers reads from that copy, and puts it back into the factory's shared map on flush.
 * It holds a reference to the factory, which must therefore outlive it. Failure flags are read at
 * each call, so a test can switch them midway.
 */
#include "tests/support/Doubles.h"

#include "platform/StationError.h"

namespace velmora::test {

// Records each ancestor too: "/a/b/" is trimmed, then adds "/a" and "/a/b". Starting at 1 keeps a
// leading slash from adding an empty name.
bool MemoryFileSystem::makeDirs(const std::string& path) {
  if (failMakeDirs) return false;
  std::string p = trimSlash(path);
  for (std::size_t i = 1; i <= p.size(); ++i) {
    if (i == p.size() || p[i] == '/') dirs.insert(p.substr(0, i));
  }
  return true;
}

std::optional<std::string> MemoryFileSystem::readFile(const std::string& path) const {
  if (unreadable.count(path)) return std::nullopt;
  auto it = files.find(path);
  if (it == files.end()) return std::nullopt;
  return it->second;
}

bool MemoryFileSystem::writeFileAtomic(const std::string& path, const std::string& content) {
  if (failWrites) return false;
  auto slash = path.rfind('/');
  // The parent must already have been recorded, as by makeDirs. Bare names and files directly
  // under "/" skip this check, since makeDirs never records the root.
  if (slash != std::string::npos && slash > 0 && !dirs.count(path.substr(0, slash))) return false;
  files[path] = content;
  ++writeCount;
  return true;
}

std::vector<std::string> MemoryFileSystem::listFiles(const std::string& folder) const {
  const std::string dir = trimSlash(folder) + "/";
  std::vector<std::string> names;
  for (const auto& [path, content] : files) {
    // Direct children only: for "/a", the file "/a/x" gives "x" while "/a/b/y" is passed over.
    if (path.rfind(dir, 0) == 0 && path.find('/', dir.size()) == std::string::npos) names.push_back(path.substr(dir.size()));
  }
  return names;
}

int MemoryFileSystem::removeStaleTemporaryFiles(const std::string& folder) {
  int removed = 0;
  // listFiles returns a separate list of names, so erasing from files does not disturb this loop.
  for (const std::string& name : listFiles(folder)) {
    if (name.find(".tmp") == std::string::npos) continue;
    files.erase(trimSlash(folder) + "/" + name);
    ++removed;
  }
  return removed;
}

namespace {

class MemoryIni : public IniFile {
 public:
  MemoryIni(MemoryIniFactory& owner, std::string path) : owner_(owner), path_(std::move(path)) {
    auto it = owner_.disk.find(path_);
    if (it != owner_.disk.end()) data_ = it->second;
  }
  std::optional<std::string> read(const std::string& section, const std::string& key) override {
    auto s = data_.find(section);
    if (s == data_.end()) return std::nullopt;
    auto k = s->second.find(key);
    if (k == s->second.end()) return std::nullopt;
    return k->second;
  }
  void write(const std::string& section, const std::string& key, const std::string& value) override {
    data_[section][key] = value;
    dirty_ = true;
  }
  void flush() override {
    if (!dirty_) return;
    // The dirty flag stays set when this throws, so a later flush tries again. Only keys that are
    // new or differ from the stored value are reported.
    if (owner_.failFlush) {
      std::vector<std::string> changes;
      const MemoryIniFactory::Sections& before = owner_.disk[path_];
      for (const auto& [section, keys] : data_) {
        for (const auto& [key, value] : keys) {
          auto s = before.find(section);
          if (s == before.end() || !s->second.count(key) || s->second.at(key) != value) {
            changes.push_back("[" + section + "] " + key + "=" + value);
          }
        }
      }
      throw SettingsNotSaved("Cannot write the settings file " + path_, changes);
    }
    // Replaces the whole file, so of two objects open on one path, the last to flush wins.
    owner_.disk[path_] = data_;
    ++owner_.flushes;
    dirty_ = false;
  }
  std::vector<SettingsProblem> problems() const override { return owner_.problems; }

 private:
  MemoryIniFactory& owner_;
  std::string path_;
  MemoryIniFactory::Sections data_;
  bool dirty_ = false;
};

}  // namespace

std::unique_ptr<IniFile> MemoryIniFactory::open(const std::string& path) {
  if (failOpen) throw StationError("Cannot read the settings file " + path);
  return std::make_unique<MemoryIni>(*this, path);
}

bool MemoryRegistry::openKey(std::uint32_t root, const std::string& keyPath, bool create) {
  auto k = std::make_pair(root, keyPath);
  if (keys.count(k)) return true;
  if (!create) return false;
  // Indexing alone inserts the key with no values, which is enough for later opens to find it.
  keys[k];
  return true;
}

bool MemoryRegistry::valueExists(std::uint32_t root, const std::string& keyPath, const std::string& name) {
  auto it = keys.find({root, keyPath});
  return it != keys.end() && it->second.count(name);
}

std::optional<std::string> MemoryRegistry::readValue(std::uint32_t root, const std::string& keyPath,
                                                     const std::string& name) {
  auto it = keys.find({root, keyPath});
  if (it == keys.end()) return std::nullopt;
  auto v = it->second.find(name);
  if (v == it->second.end()) return std::nullopt;
  return v->second;
}

void MemoryRegistry::writeValue(std::uint32_t root, const std::string& keyPath, const std::string& name,
                                const std::string& value) {
  if (failWrites) throw StationError("Failed to set data for '" + name + "'");
  // Creates the key when absent, so no prior openKey is needed, and overwrites an existing value.
  keys[{root, keyPath}][name] = value;
}

}  // namespace velmora::test
