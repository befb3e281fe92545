#pragma once
// The INI layer under the settings store: sections of key=value lines.
#include <memory>
#include <optional>
#include <string>

namespace velmora {

class IniFile {
 public:
  virtual ~IniFile() = default;
  // The stored text, or nothing when the key is absent.
  virtual std::optional<std::string> read(const std::string& section, const std::string& key) = 0;
  // Kept in memory until flush().
  virtual void write(const std::string& section, const std::string& key, const std::string& value) = 0;
  // Saves pending writes (temporary file renamed over the old one).
  // Throws StationError with a clear text when the file cannot be written.
  virtual void flush() = 0;
};

class IniFileFactory {
 public:
  virtual ~IniFileFactory() = default;
  // The file need not exist. Throws StationError when it exists but cannot be read.
  virtual std::unique_ptr<IniFile> open(const std::string& path) = 0;
};

}  // namespace velmora
