#pragma once
// The INI layer under the settings store: sections of key=value lines.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/StationError.h"

namespace velmora {

// Something wrong with a settings file as it was found, one kind at a time;
// the text says what it costs the operator.
struct SettingsProblem {
  enum class Kind {
    CannotSave,        // the file or its folder cannot be written
    LinesNotText,      // lines kept byte for byte, their values misread
    LinesNotSettings,  // lines ignored and left out of the next save
  };
  Kind kind;
  std::string text;
};

// A save that did not happen: the file is as it was before it.
class SettingsNotSaved : public StationError {
 public:
  SettingsNotSaved(const std::string& message, std::vector<std::string> changes)
      : StationError(message), changes_(std::move(changes)) {}
  // "[Section] Key=value" of every value written that the file does not hold.
  const std::vector<std::string>& changes() const { return changes_; }

 private:
  std::vector<std::string> changes_;
};

class IniFile {
 public:
  virtual ~IniFile() = default;
  // The stored text, or nothing when the key is absent.
  virtual std::optional<std::string> read(const std::string& section, const std::string& key) = 0;
  // Kept in memory until flush().
  virtual void write(const std::string& section, const std::string& key, const std::string& value) = 0;
  // Saves the writes that change the file (temporary file renamed over the
  // old one); nothing when none does. Throws SettingsNotSaved when the file
  // cannot be written.
  virtual void flush() = 0;
  // What was found wrong with the file when it was opened.
  virtual std::vector<SettingsProblem> problems() const { return {}; }
};

class IniFileFactory {
 public:
  virtual ~IniFileFactory() = default;
  // The file need not exist. Throws StationError when it exists but cannot be read.
  virtual std::unique_ptr<IniFile> open(const std::string& path) = 0;
};

}  // namespace velmora
