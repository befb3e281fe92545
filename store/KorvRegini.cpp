/*
 * Typed reads and writes go to an INI file or a registry source, whichever SaveToINI names when
 * Open runs; latchedIni_ holds that choice until the next Open. Values move only between an Open
 * that succeeds and Close, with ready_ as the gate for both backends. Numbers and flags travel as
 * text: the typed writers end in WriteString and the typed readers parse with parseInteger. On a
 * closed store, INI reads and writes throw, while registry ones go through ReportError and the
 * reads fall back to the default.
 */
#include "store/KorvRegini.h"

#include <climits>
#include <exception>

#include "platform/Dialogs.h"
#include "platform/StationError.h"
#include "store/IniFile.h"
#include "store/RegistrySource.h"

namespace velmora {

namespace {

// An empty string counts as blank too.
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
  // The sign stands before the base prefix: "-$1F" gives -31, while "$-1F" fails at the digit
  // check.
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
  // A sign or prefix with no digits behind it, such as "-" or "0x", is not a number.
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
    // Checked after each digit, so v is at most 0xFFFFFFFF before the next multiplication and a
    // long run of digits cannot overflow it.
    if (v > 0xFFFFFFFFLL) return false;
  }
  // Negating comes before the wrap: "$FFFFFFFF" wraps to -1, but "-$FFFFFFFF" is -4294967295 and
  // fails the range check.
  if (negative) v = -v;
  // Hexadecimal values up to FFFFFFFF wrap into 32 bits as the INI layer does.
  if (base == 16 && v > INT_MAX) v -= 0x100000000LL;
  if (v < INT_MIN || v > INT_MAX) return false;
  // Set on success alone; after a false return the caller's variable holds what it held before.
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
  // Reached only by a value that is none of the enumerators; it is treated as kHKEY_LOCAL_MACHINE.
  return 0x80000002u;
}

TKorvRegini::TKorvRegini(IniFileFactory& ini, RegistrySource& registry, Dialogs& dialogs)
    : iniFactory_(ini), registry_(registry), dialogs_(dialogs) {}

// Defined here because the header only declares IniFile, and unique_ptr needs the complete type to
// delete it. Close is not called from here.
TKorvRegini::~TKorvRegini() = default;

void TKorvRegini::ReportError(bool isBox, const std::string& message) {
  // A set OnError receives every message. Without one, box messages go to the dialog and the
  // others are dropped, so a failed registry read is then silent.
  if (OnError) {
    OnError(*this, isBox, message);
  } else if (isBox) {
    dialogs_.warning(kErrorTitle, message);
  }
}

void TKorvRegini::Open() {
  // Latched before the checks, so that after a failed Open the later calls still follow the rules
  // of the mode that was asked for.
  latchedIni_ = SaveToINI;
  // Until this Open succeeds nothing may be read or written, whatever an
  // earlier Open left behind.
  ready_ = false;
  if (SaveToINI) {
    if (blank(INIFile)) {
      ReportError(true, "INI file does not exist !!");
      return;
    }
    // A file that exists but cannot be read throws here and leaves the store closed.
    if (!ini_) ini_ = iniFactory_.open(INIFile);
  } else {
    if (blank(RegPath)) {
      ReportError(true, "You must insert a registry string !!");
      return;
    }
    // The root is fixed until the next Open, but RegPath is read again on each call, so changing
    // it while open redirects later calls.
    latchedRoot_ = RootKeyHandle(RootKey);
    // Sections are appended directly to RegPath, so it must end in a separator. The blank check
    // above guarantees that back() has a character to look at.
    if (RegPath.back() != '\\') RegPath += '\\';
  }
  ready_ = true;
}

void TKorvRegini::Close() {
  // Cleared first, so the store counts as closed even when flush throws.
  ready_ = false;
  if (latchedIni_) {
    // The INI layer keeps writes until here. A file that cannot be written
    // is an error for the caller (never a half-written file), and the object
    // is released either way.
    std::unique_ptr<IniFile> ini = std::move(ini_);
    // Null when Open failed before opening a file, or on a second Close.
    if (ini) ini->flush();
  }
}

std::vector<SettingsProblem> TKorvRegini::FileProblems() const {
  if (!ready_ || !latchedIni_ || !ini_) return {};
  return ini_->problems();
}

std::optional<std::string> TKorvRegini::registryRead(const std::string& section, const std::string& key) {
  if (!ready_) return std::nullopt;
  const std::string path = RegPath + section;
  // CanCreate is passed on for reads as well, so reading from a missing key asks the source to
  // create it.
  if (!registry_.openKey(latchedRoot_, path, CanCreate)) return std::nullopt;
  return registry_.readValue(latchedRoot_, path, key);
}

bool TKorvRegini::ValueExists(const std::string& section, const std::string& key) {
  // No report is made here in either mode: a closed store simply has no values.
  if (!ready_) return false;
  if (latchedIni_) {
    // A key present with an empty value counts as absent.
    auto v = ini_->read(section, key);
    return v && !v->empty();
  }
  const std::string path = RegPath + section;
  if (!registry_.openKey(latchedRoot_, path, CanCreate)) return false;
  return registry_.valueExists(latchedRoot_, path, key);
}

std::string TKorvRegini::ReadString(const std::string& section, const std::string& key, const std::string& def) {
  std::string result = def;
  if (latchedIni_) {
    if (!ready_) throw StationError("The settings store is not open.");
    // A key that is present but empty reads as "" here, whereas the registry branch below takes an
    // empty value as missing and keeps def.
    if (auto v = ini_->read(section, key)) result = *v;
  } else {
    auto v = registryRead(section, key);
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
    if (!ready_) throw StationError("The settings store is not open.");
    // A value that is not a number reads as the default.
    if (auto v = ini_->read(section, key); v && !parseInteger(*v, result)) result = def;
  } else {
    auto v = registryRead(section, key);
    if (!v) {
      ReportError(false, "Failed to get data for '" + key + "'");
    } else if (!parseInteger(*v, result)) {
      result = def;
      ReportError(false, "Invalid data type for '" + key + "'");
    }
  }
  // A stored value equal to def is written again in plain decimal: with def 16, a stored "$10"
  // becomes "16". Text that did not parse is replaced by def in the same way.
  if (SaveNewKey && result == def) WriteInteger(section, key, def);
  return result;
}

bool TKorvRegini::ReadBool(const std::string& section, const std::string& key, bool def) {
  bool result = def;
  if (latchedIni_) {
    if (!ready_) throw StationError("The settings store is not open.");
    int n = 0;
    // Any nonzero number is true, "-1" included. Text such as "true" does not parse and leaves def
    // in place, without a report in this mode.
    if (auto v = ini_->read(section, key); v && parseInteger(*v, n)) result = n != 0;
  } else {
    auto v = registryRead(section, key);
    int n = 0;
    if (!v) {
      ReportError(false, "Failed to get data for '" + key + "'");
    } else if (!parseInteger(*v, n)) {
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
    if (!ready_) throw StationError("The settings store is not open.");
    ini_->write(section, key, value);
    return;
  }
  const std::string path = RegPath + section;
  // A closed store, a key that cannot be opened and a failed write all meet in the one catch and
  // are reported as box messages. The INI branch above lets its exceptions reach the caller
  // instead.
  try {
    if (!ready_ || !registry_.openKey(latchedRoot_, path, CanCreate)) {
      throw StationError("Failed to open registry key " + path);
    }
    registry_.writeValue(latchedRoot_, path, key, value);
  } catch (const std::exception& e) {
    ReportError(true, e.what());
  }
}

void TKorvRegini::WriteInteger(const std::string& section, const std::string& key, int value) {
  WriteString(section, key, std::to_string(value));
}

void TKorvRegini::WriteBool(const std::string& section, const std::string& key, bool value) {
  // Written as digits because ReadBool accepts numbers only.
  WriteString(section, key, value ? "1" : "0");
}

}  // namespace velmora
