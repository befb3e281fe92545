#include "store/KorvRegini.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <exception>

#include "shell/Dialogs.h"
#include "shell/StationError.h"
#include "store/IniFile.h"
#include "store/RegistrySource.h"

namespace velmora {

namespace {

bool blank(const std::string& s) { return s.find_first_not_of(" \t") == std::string::npos; }

// A decimal integer, or a hexadecimal one written "$1F" or "0x1F"; blanks
// around it are allowed. False for anything else or outside 32 bits.
bool parseInteger(const std::string& raw, int& out) {
  const auto first = raw.find_first_not_of(" \t");
  if (first == std::string::npos) return false;
  const auto last = raw.find_last_not_of(" \t");
  std::string s = raw.substr(first, last - first + 1);
  bool negative = false;
  std::size_t i = 0;
  if (s[i] == '-' || s[i] == '+') {
    negative = s[i] == '-';
    ++i;
  }
  int base = 10;
  if (i < s.size() && s[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (i >= s.size()) return false;
  long long v = 0;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    v = v * base + d;
    if (v > 0xFFFFFFFFLL) return false;
  }
  if (negative) v = -v;
  // Hexadecimal values up to FFFFFFFF wrap into 32 bits as the INI layer does.
  if (base == 16 && v > INT_MAX) v -= 0x100000000LL;
  if (v < INT_MIN || v > INT_MAX) return false;
  out = static_cast<int>(v);
  return true;
}

}  // namespace

std::uint32_t RootKeyHandle(HKeys key) {
  switch (key) {
    case HKeys::kHKEY_CLASSES_ROOT: return 0x80000000u;
    case HKeys::kHKEY_CURRENT_USER: return 0x80000001u;
    case HKeys::kHKEY_LOCAL_MACHINE: return 0x80000002u;
    case HKeys::kHKEY_USERS: return 0x80000003u;
    case HKeys::kHKEY_CURRENT_CONFIG: return 0x80000005u;
    case HKeys::kHKEY_DYN_DATA: return 0x80000006u;
  }
  return 0x80000002u;
}

TKorvRegini::TKorvRegini(IniFileFactory& ini, RegistrySource& registry, Dialogs& dialogs)
    : iniFactory_(ini), registry_(registry), dialogs_(dialogs) {}

TKorvRegini::~TKorvRegini() = default;

void TKorvRegini::ReportError(bool isBox, const std::string& message) {
  if (OnError) {
    OnError(*this, isBox, message);
  } else if (isBox) {
    dialogs_.warning(kErrorTitle, message);
  }
}

void TKorvRegini::Open() {
  latchedIni_ = SaveToINI;
  if (SaveToINI) {
    if (blank(INIFile)) {
      ReportError(true, "INI file does not exist !!");
      return;
    }
    if (!ini_) ini_ = iniFactory_.open(INIFile);
  } else {
    if (blank(RegPath)) {
      ReportError(true, "You must insert a registry string !!");
      return;
    }
    registryOpen_ = true;
    if (RegPath.back() != '\\') RegPath += '\\';
  }
}

void TKorvRegini::Close() {
  if (latchedIni_) {
    // Pending writes are saved here; a file that cannot be written is an
    // error for the caller, never a half-written file.
    std::unique_ptr<IniFile> ini = std::move(ini_);
    if (ini) ini->flush();
  } else {
    registryOpen_ = false;
  }
}

bool TKorvRegini::ValueExists(const std::string& section, const std::string& key) {
  if (latchedIni_) {
    if (!ini_) return false;
    auto v = ini_->read(section, key);
    return v && !v->empty();
  }
  if (!registryOpen_) return false;
  const std::string path = RegPath + section;
  const std::uint32_t root = RootKeyHandle(RootKey);
  if (!registry_.openKey(root, path, CanCreate)) return false;
  return registry_.valueExists(root, path, key);
}

std::string TKorvRegini::ReadString(const std::string& section, const std::string& key, const std::string& def) {
  std::string result = def;
  if (latchedIni_) {
    if (!ini_) throw StationError("The settings store is not open.");
    if (auto v = ini_->read(section, key)) result = *v;
  } else {
    const std::string path = RegPath + section;
    const std::uint32_t root = RootKeyHandle(RootKey);
    std::optional<std::string> v;
    if (registryOpen_ && registry_.openKey(root, path, CanCreate)) v = registry_.readValue(root, path, key);
    if (!v || v->empty()) {
      ReportError(false, "Value not found !!");
    } else {
      result = *v;
    }
  }
  if (SaveNewKey && result == def) WriteString(section, key, def);
  return result;
}

int TKorvRegini::ReadInteger(const std::string& section, const std::string& key, int def) {
  int result = def;
  if (latchedIni_) {
    if (!ini_) throw StationError("The settings store is not open.");
    if (auto v = ini_->read(section, key)) {
      if (!parseInteger(*v, result)) result = def;
    }
  } else {
    const std::string path = RegPath + section;
    const std::uint32_t root = RootKeyHandle(RootKey);
    std::optional<std::string> v;
    if (registryOpen_ && registry_.openKey(root, path, CanCreate)) v = registry_.readValue(root, path, key);
    if (!v || !parseInteger(*v, result)) {
      result = def;
      ReportError(false, "Invalid data type for '" + key + "'");
    }
  }
  if (SaveNewKey && result == def) WriteInteger(section, key, def);
  return result;
}

bool TKorvRegini::ReadBool(const std::string& section, const std::string& key, bool def) {
  bool result = def;
  if (latchedIni_) {
    if (!ini_) throw StationError("The settings store is not open.");
    int n = def ? 1 : 0;
    if (auto v = ini_->read(section, key)) {
      if (!parseInteger(*v, n)) n = def ? 1 : 0;
    }
    result = n != 0;
  } else {
    const std::string path = RegPath + section;
    const std::uint32_t root = RootKeyHandle(RootKey);
    std::optional<std::string> v;
    int n = 0;
    if (registryOpen_ && registry_.openKey(root, path, CanCreate)) v = registry_.readValue(root, path, key);
    if (!v || !parseInteger(*v, n)) {
      ReportError(false, "Invalid data type for '" + key + "'");
    } else {
      result = n != 0;
    }
  }
  if (SaveNewKey && result == def) WriteBool(section, key, def);
  return result;
}

void TKorvRegini::WriteString(const std::string& section, const std::string& key, const std::string& value) {
  if (latchedIni_) {
    if (!ini_) throw StationError("The settings store is not open.");
    ini_->write(section, key, value);
    return;
  }
  const std::string path = RegPath + section;
  const std::uint32_t root = RootKeyHandle(RootKey);
  try {
    if (!registryOpen_ || !registry_.openKey(root, path, CanCreate)) {
      throw StationError("Failed to open registry key " + path);
    }
    registry_.writeValue(root, path, key, value);
  } catch (const std::exception& e) {
    ReportError(true, e.what());
  }
}

void TKorvRegini::WriteInteger(const std::string& section, const std::string& key, int value) {
  WriteString(section, key, std::to_string(value));
}

void TKorvRegini::WriteBool(const std::string& section, const std::string& key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

}  // namespace velmora
