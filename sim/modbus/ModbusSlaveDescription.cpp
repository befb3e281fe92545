#include "sim/modbus/ModbusSlaveDescription.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "sim/modbus/ModbusSlave.h"

namespace velmora::sim {

namespace {

std::vector<std::string> splitOn(const std::string& s, char sep) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : s) {
    if (c == sep) {
      parts.push_back(part);
      part.clear();
    } else {
      part.push_back(c);
    }
  }
  parts.push_back(part);
  return parts;
}

bool integer(const std::string& text, long long& out, int base) {
  if (text.empty()) return false;
  char* end = nullptr;
  out = std::strtoll(text.c_str(), &end, base);
  return end && *end == '\0';
}

bool registerPair(const std::string& text, std::map<std::uint16_t, std::uint16_t>& table) {
  const auto colon = text.find(':');
  long long reg = 0, value = 0;
  if (colon == std::string::npos || !integer(text.substr(0, colon), reg, 16) ||
      !integer(text.substr(colon + 1), value, 16) || reg < 0 || reg > 0xFFFF || value < 0 || value > 0xFFFF) {
    return false;
  }
  table[static_cast<std::uint16_t>(reg)] = static_cast<std::uint16_t>(value);
  return true;
}

}  // namespace

bool parseModbusSlaveDescription(const std::string& description, ModbusSlaveConfig& slave, std::string& error) {
  const std::vector<std::string> parts = splitOn(description, ',');
  long long address = 0;
  if (!integer(parts[0], address, 10) || address < 1 || address > 247) {
    error = "a Modbus slave address is 1 to 247: " + parts[0];
    return false;
  }
  slave.address = static_cast<std::uint8_t>(address);
  long long at = 0;
  bool hasValue = false;
  std::uint32_t value = 0;
  for (std::size_t i = 1; i < parts.size(); ++i) {
    const std::string& item = parts[i];
    const auto eq = item.find('=');
    const std::string key = item.substr(0, eq);
    const std::string arg = eq == std::string::npos ? "" : item.substr(eq + 1);
    long long n = 0;
    if (key == "value") {
      if (!integer(arg, n, 10) || n < -2147483648LL || n > 4294967295LL) return (error = "bad value: " + arg), false;
      value = static_cast<std::uint32_t>(n);
      hasValue = true;
    } else if (key == "bcd") {
      if (arg.empty() || arg.size() > 8 || arg.find_first_not_of("0123456789") != std::string::npos) {
        return (error = "bcd takes up to 8 decimal digits: " + arg), false;
      }
      value = static_cast<std::uint32_t>(std::strtoul(arg.c_str(), nullptr, 16));
      hasValue = true;
    } else if (key == "at") {
      if (!integer(arg, at, 16) || at < 0 || at > 0xFFFE) return (error = "bad register: " + arg), false;
    } else if (key == "reg") {
      if (!registerPair(arg, slave.holding)) return (error = "reg takes HHHH:VVVV: " + arg), false;
    } else if (key == "input") {
      if (!registerPair(arg, slave.input)) return (error = "input takes HHHH:VVVV: " + arg), false;
    } else if (key == "float") {
      char* end = nullptr;
      const float f = std::strtof(arg.c_str(), &end);
      if (arg.empty() || *end != '\0') return (error = "bad float: " + arg), false;
      std::uint32_t bits;
      std::memcpy(&bits, &f, sizeof bits);
      slave.input[0x0000] = static_cast<std::uint16_t>(bits & 0xFFFF);
      slave.input[0x0001] = static_cast<std::uint16_t>(bits >> 16);
    } else if (key == "baud") {
      if (!integer(arg, n, 10) || n < 0 || n > 255) return (error = "bad baud code: " + arg), false;
      slave.baudCode = static_cast<std::uint8_t>(n);
    } else if (key == "ackold") {
      slave.acknowledgeFromNewAddress = false;
    } else if (key == "silent") {
      slave.faults.silent = true;
    } else if (key == "badcrc") {
      slave.faults.badCheck = true;
    } else if (key == "noise") {
      Bytes noise;
      if (arg.empty()) {
        noise = {0x00, 0xFF, 0x55};
      } else {
        if (arg.size() % 2) return (error = "noise takes hex pairs: " + arg), false;
        for (std::size_t k = 0; k < arg.size(); k += 2) {
          if (!integer(arg.substr(k, 2), n, 16)) return (error = "noise takes hex pairs: " + arg), false;
          noise.push_back(static_cast<std::uint8_t>(n));
        }
      }
      slave.faults.noise = noise;
    } else if (key == "split") {
      if (!integer(arg, n, 10) || n < 1 || n > 256) return (error = "bad split: " + arg), false;
      slave.faults.pieces = static_cast<int>(n);
    } else if (key == "splitgap") {
      if (!integer(arg, n, 10) || n < 0 || n > 60000) return (error = "bad splitgap: " + arg), false;
      slave.faults.pieceGapMs = static_cast<int>(n);
    } else if (key == "turnaround") {
      if (!integer(arg, n, 10) || n < 0 || n > 60000) return (error = "bad turnaround: " + arg), false;
      slave.faults.turnaroundMs = static_cast<int>(n);
    } else {
      error = "unknown Modbus key: " + key;
      return false;
    }
  }
  const auto reg = static_cast<std::uint16_t>(at);
  if (hasValue || !slave.holding.count(reg)) {
    slave.holding[reg] = static_cast<std::uint16_t>(value >> 16);
    slave.holding[static_cast<std::uint16_t>(reg + 1)] = static_cast<std::uint16_t>(value & 0xFFFF);
  }
  slave.holding[0x0015] = static_cast<std::uint16_t>(slave.address << 8 | slave.baudCode);
  return true;
}

bool parseModbusDeviceDescription(const std::string& description, const InternalMeterConfig&, SimConfig& config, std::string& error) {
  ModbusSlaveConfig slave;
  if (!parseModbusSlaveDescription(description, slave, error)) return false;
  config.devices.push_back(ModelDeviceConfig{"modbus", [slave] { return std::make_unique<ModbusSlave>(slave); }});
  return true;
}

}  // namespace velmora::sim
