/*
 * Registry queries about serial ports are answered here from device nodes on disk. A value lookup
 * passes two gates: the key must be the serial map under the local machine root, and the name must
 * translate through kFamilies to a node that present accepts. readValue leaves both checks to
 * valueExists, then returns the translated path. openKey keeps no state, so the other calls do not
 * depend on it having run.
 */
#include "store/SerialDeviceRegistry.h"

#include <cctype>
#include <filesystem>
#include <fstream>

#include "platform/StationError.h"
#include "store/KorvRegini.h"

namespace velmora {

namespace {

namespace fs = std::filesystem;

// Pairs the start of a value name with the start of a node name; the same number follows both.
struct Family {
  const char* valuePrefix;
  const char* node;
};
constexpr Family kFamilies[] = {
    {"\\Device\\Serial", "ttyS"},
    {"\\Device\\ProlificSerial", "ttyUSB"},
    {"\\Device\\VCP", "ttyACM"},
};
// devicePathFor also limits the number to two digits, so a limit above 99 would need that check
// changed too.
constexpr int kHighestNumber = 10;

// Registry key and value names compare without regard to case.
bool equalsNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // The casts matter: tolower is undefined for negative values other than EOF, and a plain char
    // above 0x7F can be negative.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

bool startsWithNoCase(const std::string& s, const std::string& prefix) {
  return s.size() >= prefix.size() && equalsNoCase(s.substr(0, prefix.size()), prefix);
}

// Callers may pass a key with or without trailing separators; "HARDWARE\" and "HARDWARE" become
// the same text.
std::string trimSeparators(std::string path) {
  while (!path.empty() && path.back() == '\\') path.pop_back();
  return path;
}

bool pathExists(const fs::path& p) {
  // With an error_code, a lookup that fails, for instance for lack of access, counts as absent
  // instead of throwing.
  std::error_code ec;
  return fs::exists(p, ec);
}

}  // namespace

SerialDeviceRegistry::SerialDeviceRegistry(std::string devFolder, std::string ttyClassFolder)
    : dev_(std::move(devFolder)), ttyClass_(std::move(ttyClassFolder)) {}

bool SerialDeviceRegistry::isSerialCommKey(std::uint32_t root, const std::string& keyPath) const {
  return root == RootKeyHandle(HKeys::kHKEY_LOCAL_MACHINE) &&
         equalsNoCase(trimSeparators(keyPath), "HARDWARE\\DEVICEMAP\\SERIALCOMM");
}

bool SerialDeviceRegistry::openKey(std::uint32_t root, const std::string& keyPath, bool) {
  if (root != RootKeyHandle(HKeys::kHKEY_LOCAL_MACHINE)) return false;
  const std::string key = trimSeparators(keyPath);
  // The map's own key and the keys above it exist; nothing else can be created.
  return equalsNoCase(key, "HARDWARE") || equalsNoCase(key, "HARDWARE\\DEVICEMAP") ||
         equalsNoCase(key, "HARDWARE\\DEVICEMAP\\SERIALCOMM");
}

// With dev_ as "/dev", "\Device\ProlificSerial3" gives "/dev/ttyUSB3". Under the same prefix "10"
// is accepted, while "11" and "03" give nothing.
std::optional<std::string> SerialDeviceRegistry::devicePathFor(const std::string& valueName) const {
  for (const Family& family : kFamilies) {
    const std::string prefix = family.valuePrefix;
    if (!startsWithNoCase(valueName, prefix)) continue;
    const std::string digits = valueName.substr(prefix.size());
    // Decimal without leading zeros, 0 to 10.
    if (digits.empty() || digits.size() > 2 || (digits.size() > 1 && digits[0] == '0')) return std::nullopt;
    for (char c : digits) {
      if (c < '0' || c > '9') return std::nullopt;
    }
    // stoi cannot throw here, as the text is known to be one or two decimal digits.
    if (std::stoi(digits) > kHighestNumber) return std::nullopt;
    return (fs::path(dev_) / (std::string(family.node) + digits)).generic_string();
  }
  return std::nullopt;
}

bool SerialDeviceRegistry::present(const std::string& valueName) const {
  const auto path = devicePathFor(valueName);
  if (!path || !pathExists(*path)) return false;
  const std::string node = fs::path(*path).filename().string();
  if (node.rfind("ttyS", 0) != 0 || ttyClass_.empty()) return true;
  const fs::path cls = fs::path(ttyClass_) / node;
  if (!pathExists(cls / "device")) return false;
  // serial_core shows the UART type; 0 is a placeholder without hardware.
  std::ifstream type(cls / "type");
  int t = -1;
  // A type file that is missing or holds no number falls through to true, leaving the device entry
  // to decide.
  if (type >> t) return t != 0;
  return true;
}

bool SerialDeviceRegistry::valueExists(std::uint32_t root, const std::string& keyPath, const std::string& name) {
  return isSerialCommKey(root, keyPath) && present(name);
}

std::optional<std::string> SerialDeviceRegistry::readValue(std::uint32_t root, const std::string& keyPath,
                                                           const std::string& name) {
  // Past this check the name is known to translate, so a path is returned, though the device may
  // be unplugged before the caller opens it.
  if (!valueExists(root, keyPath, name)) return std::nullopt;
  return devicePathFor(name);
}

void SerialDeviceRegistry::writeValue(std::uint32_t, const std::string& keyPath, const std::string& name,
                                      const std::string&) {
  throw StationError("Failed to set data for '" + name + "': the serial device map " + keyPath + " is read only");
}

}  // namespace velmora
