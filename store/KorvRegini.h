#pragma once
// A small typed key-value store over an INI file or a registry-like source,
// with optional write-back of defaults and an error callback.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

class IniFile;
class IniFileFactory;
struct SettingsProblem;
class RegistrySource;
class Dialogs;

enum class HKeys {
  kHKEY_CLASSES_ROOT,
  kHKEY_CURRENT_USER,
  kHKEY_LOCAL_MACHINE,
  kHKEY_USERS,
  kHKEY_CURRENT_CONFIG,
  kHKEY_DYN_DATA,
};

std::uint32_t RootKeyHandle(HKeys key);

class TKorvRegini {
 public:
  // Sender, IsBox, EMessage.
  using TKorvReginiError = std::function<void(TKorvRegini& sender, bool isBox, const std::string& message)>;

  TKorvRegini(IniFileFactory& ini, RegistrySource& registry, Dialogs& dialogs);
  ~TKorvRegini();

  bool SaveToINI = false;
  bool SaveNewKey = false;
  std::string INIFile;
  std::string RegPath;
  HKeys RootKey = HKeys::kHKEY_LOCAL_MACHINE;
  bool CanCreate = true;
  TKorvReginiError OnError;

  void Open();
  void Close();
  bool ValueExists(const std::string& section, const std::string& key);
  std::string ReadString(const std::string& section, const std::string& key, const std::string& def);
  int ReadInteger(const std::string& section, const std::string& key, int def);
  bool ReadBool(const std::string& section, const std::string& key, bool def);
  void WriteString(const std::string& section, const std::string& key, const std::string& value);
  void WriteInteger(const std::string& section, const std::string& key, int value);
  void WriteBool(const std::string& section, const std::string& key, bool value);

  // Whether the last Open succeeded and Close has not run since: a store
  // whose Open failed must not be read or written.
  bool IsOpen() const { return ready_; }
  // INI mode, while open: what the INI layer found wrong with the file.
  std::vector<SettingsProblem> FileProblems() const;

 private:
  void ReportError(bool isBox, const std::string& message);
  // Registry mode: opens RegPath + section, reads the value, closes the key.
  std::optional<std::string> registryRead(const std::string& section, const std::string& key);

  IniFileFactory& iniFactory_;
  RegistrySource& registry_;
  Dialogs& dialogs_;
  std::unique_ptr<IniFile> ini_;
  bool ready_ = false;
  bool latchedIni_ = false;
  std::uint32_t latchedRoot_ = 0x80000002u;
};

}  // namespace velmora
