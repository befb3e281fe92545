#pragma once
// The settings file as an INI file over QSettings. QSettings reads and saves
// a private copy; a save writes what it saved to a temporary file renamed
// over the old one, so a failed save leaves the old file as it was. Where
// QSettings reads differently from a Windows INI reader, the layer makes up
// for it: sections and keys are found without regard to case, a value with
// commas is one text, not a list, and lines that are no text are kept byte
// for byte.
#include <memory>
#include <string>

#include "store/IniFile.h"

namespace velmora {

class QSettingsIniFactory : public IniFileFactory {
 public:
  // Throws StationError when the file exists but cannot be read (or is a folder).
  std::unique_ptr<IniFile> open(const std::string& path) override;
};

}  // namespace velmora
