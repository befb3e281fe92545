/*
 * Turns the text after "modbus:" into a slave's register tables and adds that slave to the
 * simulator's devices. readDescription splits the text and passes keys to a handler, which writes
 * single registers straight into the tables but only remembers value, bcd and at. Those are
 * combined once all keys are read, so their order in the text doesn't matter. Register 0015 is
 * filled last, from the address and baud code.
 */
#include "sim/modbus/ModbusSlaveDescription.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "sim/DeviceDescription.h"
#include "sim/modbus/ModbusSlave.h"

namespace velmora::sim {

namespace {

// Empty text is refused up front, because strtoll would stop at its terminator and look
// successful. Overflow saturates at the long long limits, which the callers' range checks then
// reject.
bool integer(const std::string& text, long long& out, int base) {
  if (text.empty()) return false;
  char* end = nullptr;
  out = std::strtoll(text.c_str(), &end, base);
  return end && *end == '\0';
}

// "0010:00FF" stores 255 under register 16. A second colon stays in the value part and fails the
// parse; a repeated register keeps the last value.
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

bool parseModbusSlaveDescription(const std::string& description, ModbusSlaveConfig& slave, SimConfig& config,
                                 std::string& error) {
  long long at = 0;
  bool hasValue = false;
  std::uint32_t value = 0;
  const auto key = [&](const DescriptionKey& k, std::string& e) {
    const std::string& arg = k.value;
    long long n = 0;
    if (k.key == "value") {
      // The range spans signed and unsigned 32-bit numbers, and the cast wraps negatives: -1
      // becomes FFFFFFFF.
      if (!integer(arg, n, 10) || n < -2147483648LL || n > 4294967295LL) return refused(e, "bad value: " + arg);
      value = static_cast<std::uint32_t>(n);
      hasValue = true;
    } else if (k.key == "bcd") {
      if (arg.empty() || arg.size() > 8 || arg.find_first_not_of("0123456789") != std::string::npos) {
        return refused(e, "bcd takes up to 8 decimal digits: " + arg);
      }
      // Reading decimal digits as base 16 puts one digit in each nibble: 12345678 becomes
      // 0x12345678, so the registers hold 1234 and 5678.
      value = static_cast<std::uint32_t>(std::strtoul(arg.c_str(), nullptr, 16));
      hasValue = true;
    } else if (k.key == "at") {
      // Stops at FFFE because the value also takes the register after this one.
      if (!integer(arg, at, 16) || at < 0 || at > 0xFFFE) return refused(e, "bad register: " + arg);
    } else if (k.key == "reg") {
      if (!registerPair(arg, slave.holding)) return refused(e, "reg takes HHHH:VVVV: " + arg);
    } else if (k.key == "input") {
      if (!registerPair(arg, slave.input)) return refused(e, "input takes HHHH:VVVV: " + arg);
    } else if (k.key == "float") {
      char* end = nullptr;
      const float f = std::strtof(arg.c_str(), &end);
      if (arg.empty() || *end != '\0') return refused(e, "bad float: " + arg);
      std::uint32_t bits;
      // Copies the bit pattern, not the number: 1.0 is 3F800000, so input register 0000 gets 0000
      // and 0001 gets 3F80.
      std::memcpy(&bits, &f, sizeof bits);
      slave.input[0x0000] = static_cast<std::uint16_t>(bits & 0xFFFF);
      slave.input[0x0001] = static_cast<std::uint16_t>(bits >> 16);
    } else if (k.key == "baud") {
      if (!integer(arg, n, 10) || n < 0 || n > 255) return refused(e, "bad baud code: " + arg);
      slave.baudCode = static_cast<std::uint8_t>(n);
    } else if (k.key == "ackold") {
      slave.acknowledgeFromNewAddress = false;
    } else {
      return KeyUse::Unknown;
    }
    return KeyUse::Taken;
  };
  std::string addressText;
  if (!readDescription(description, "Modbus slave", addressText, slave.faults, config, key, error)) return false;
  long long address = 0;
  if (!integer(addressText, address, 10) || address < 1 || address > 247) {
    error = "a Modbus slave address is 1 to 247: " + addressText;
    return false;
  }
  slave.address = static_cast<std::uint8_t>(address);
  const auto reg = static_cast<std::uint16_t>(at);
  // An explicit value or bcd replaces what reg keys put here; without one, a first register set by
  // reg is kept.
  if (hasValue || !slave.holding.count(reg)) {
    slave.holding[reg] = static_cast<std::uint16_t>(value >> 16);
    slave.holding[static_cast<std::uint16_t>(reg + 1)] = static_cast<std::uint16_t>(value & 0xFFFF);
  }
  // Written last, so it wins over any reg or value key aimed at 0015. Address 1 with baud code 4
  // gives 0104.
  slave.holding[0x0015] = static_cast<std::uint16_t>(slave.address << 8 | slave.baudCode);
  return true;
}

bool parseModbusDeviceDescription(const std::string& description, const InternalMeterConfig&, SimConfig& config, std::string& error) {
  ModbusSlaveConfig slave;
  if (!parseModbusSlaveDescription(description, slave, config, error)) return false;
  config.devices.push_back(modelDevice<ModbusSlave>("modbus", slave));
  return true;
}

}  // namespace velmora::sim
