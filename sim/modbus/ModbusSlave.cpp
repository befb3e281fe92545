/*
 * Collects request bytes until the length implied by the function code is reached, checks CRC and
 * address, carries the request out on the register maps and wraps the result in address and CRC.
 * Registers, slave address and baud code all live in config_, so a write shows in later reads and
 * can change which requests are heard. lineIdle drops a request that was left incomplete.
 */
#include "sim/modbus/ModbusSlave.h"

#include <cstdio>

namespace velmora::sim {

namespace {

constexpr std::uint8_t kReadHolding = 0x03;
constexpr std::uint8_t kReadInput = 0x04;
constexpr std::uint8_t kWriteSingle = 0x06;
constexpr std::uint8_t kWriteMultiple = 0x10;
constexpr std::uint16_t kSettingsRegister = 0x0015;
// Exception codes of the standard.
constexpr std::uint8_t kIllegalFunction = 0x01;
constexpr std::uint8_t kIllegalAddress = 0x02;
constexpr std::uint8_t kIllegalValue = 0x03;
// At most 125 registers fit one answer.
constexpr std::uint16_t kMaxReadCount = 125;
constexpr std::size_t kMaxRequest = 256;

std::uint16_t word(const Bytes& b, std::size_t at) { return static_cast<std::uint16_t>(b[at] << 8 | b[at + 1]); }

void pushWord(Bytes& b, std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v >> 8));
  b.push_back(static_cast<std::uint8_t>(v & 0xFF));
}

// A refusal is the function code with its top bit set, then the reason: reading a missing holding
// register gives 83 02.
Bytes exception(std::uint8_t function, std::uint8_t code) {
  return {static_cast<std::uint8_t>(function | 0x80), code};
}

}  // namespace

// Works from the lowest bit up, starting at FFFFH. The bytes 01 03 00 00 00 01 give 0A84H, which
// travels as 84 0A. A count beyond the data stops at its end.
std::uint16_t modbusSlaveCrc(const Bytes& bytes, std::size_t count) {
  std::uint16_t crc = 0xFFFF;
  for (std::size_t i = 0; i < count && i < bytes.size(); ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? static_cast<std::uint16_t>(crc >> 1 ^ 0xA001) : crc >> 1;
  }
  return crc;
}

ModbusSlave::ModbusSlave(ModbusSlaveConfig config) : config_(std::move(config)) {}

std::string ModbusSlave::name() const {
  char buf[24];
  // The address is printed in hex, so slave 17 is "modbus 11", and the name follows a changed
  // address.
  std::snprintf(buf, sizeof buf, "modbus %02X", config_.address);
  return buf;
}

std::size_t ModbusSlave::expectedLength() const {
  if (request_.size() < 2) return 0;
  switch (request_[1]) {
    case kReadHolding:
    case kReadInput:
    case kWriteSingle: return 8;
    // The byte count is the seventh byte, so the length is unknown before that. Seven bytes in
    // front, the data and two CRC bytes make 9 + N: two registers carry 4 data bytes and need 13
    // in all.
    case kWriteMultiple: return request_.size() < 7 ? 0 : 9 + static_cast<std::size_t>(request_[6]);
    default: return 8;  // unknown functions: answered as illegal once eight bytes are in
  }
}

std::optional<SimReply> ModbusSlave::hear(std::uint8_t byte) {
  request_.push_back(byte);
  if (request_.size() > kMaxRequest) request_.erase(request_.begin());
  const std::size_t n = expectedLength();
  if (n == 0 || request_.size() < n) return std::nullopt;

  Bytes request = request_;
  // Emptied before the checks, so the next byte begins a new request even when this one is
  // dropped.
  request_.clear();
  const std::uint16_t crc = modbusSlaveCrc(request, n - 2);
  if (request[n - 2] != (crc & 0xFF) || request[n - 1] != (crc >> 8)) return std::nullopt;
  const std::uint8_t to = request[0];
  if (to != 0x00 && to != config_.address) return std::nullopt;

  // Set before execution, because a write to the settings register may move the answer to the new
  // address.
  answerAddress_ = config_.address;
  const Bytes pdu = execute(request);
  std::optional<Bytes> answer;
  if (to != 0x00 && !pdu.empty()) {
    answer = Bytes{answerAddress_};
    answer->insert(answer->end(), pdu.begin(), pdu.end());
    const std::uint16_t answerCrc = modbusSlaveCrc(*answer, answer->size());
    answer->push_back(static_cast<std::uint8_t>(answerCrc & 0xFF));
    answer->push_back(static_cast<std::uint8_t>(answerCrc >> 8));
  }
  // The CRC's low byte comes first, two from the end.
  const std::size_t checkAt = answer ? answer->size() - 2 : 0;
  return answerRequest(config_.faults, std::move(answer), checkAt, request, false);
}

Bytes ModbusSlave::readRegisters(std::uint8_t function, const std::map<std::uint16_t, std::uint16_t>& table,
                                 std::uint16_t start, std::uint16_t count) const {
  // The upper limit also keeps the byte count within one byte: 125 registers give 250.
  if (count == 0 || count > kMaxReadCount) return exception(function, kIllegalValue);
  Bytes pdu{function, static_cast<std::uint8_t>(count * 2)};
  // Counting in 32 bits keeps a range from wrapping: start FFFFH with count 2 reaches 10000H and
  // is refused instead of reading register 0000H. One missing register refuses the whole read.
  for (std::uint32_t r = start; r < static_cast<std::uint32_t>(start) + count; ++r) {
    auto it = r > 0xFFFF ? table.end() : table.find(static_cast<std::uint16_t>(r));
    if (it == table.end()) return exception(function, kIllegalAddress);
    pushWord(pdu, it->second);
  }
  return pdu;
}

bool ModbusSlave::writeRegister(std::uint16_t reg, std::uint16_t value) {
  // The value 0504H sets address 5 and baud code 04H. An address outside 1 to 247 is refused
  // before anything changes. This register may be written even if the map lacks it, and is then
  // added; others must already exist.
  if (reg == kSettingsRegister) {
    const auto newAddress = static_cast<std::uint8_t>(value >> 8);
    if (newAddress == 0x00 || newAddress > 247) return false;
    config_.address = newAddress;
    config_.baudCode = static_cast<std::uint8_t>(value & 0xFF);
    if (config_.acknowledgeFromNewAddress) answerAddress_ = newAddress;
  }
  auto it = config_.holding.find(reg);
  if (it == config_.holding.end() && reg != kSettingsRegister) return false;
  config_.holding[reg] = value;
  return true;
}

Bytes ModbusSlave::execute(const Bytes& request) {
  const std::uint8_t function = request[1];
  switch (function) {
    case kReadHolding:
      return readRegisters(function, config_.holding, word(request, 2), word(request, 4));
    case kReadInput:
      return readRegisters(function, config_.input, word(request, 2), word(request, 4));
    case kWriteSingle: {
      if (!writeRegister(word(request, 2), word(request, 4))) return exception(function, kIllegalAddress);
      // The acknowledgement repeats function, register and value, the five bytes after the slave
      // address.
      return Bytes(request.begin() + 1, request.begin() + 6);
    }
    case kWriteMultiple: {
      const std::uint16_t start = word(request, 2);
      const std::uint16_t count = word(request, 4);
      // The match with the one-byte byte count also limits count to 127 and ensures that each
      // value read below lies inside the request.
      if (count == 0 || request[6] != count * 2) return exception(function, kIllegalValue);
      // Check every register first, so a refused request changes nothing.
      for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t reg = start + i;
        if (reg > 0xFFFF || (reg != kSettingsRegister && !config_.holding.count(static_cast<std::uint16_t>(reg)))) {
          return exception(function, kIllegalAddress);
        }
        if (reg == kSettingsRegister) {
          const std::uint8_t newAddress = request[7 + 2 * i];
          if (newAddress == 0x00 || newAddress > 247) return exception(function, kIllegalValue);
        }
      }
      for (std::uint16_t i = 0; i < count; ++i) {
        // The result can be ignored, since the loop above has already ruled out every case in
        // which writeRegister refuses.
        writeRegister(static_cast<std::uint16_t>(start + i), word(request, 7 + 2 * static_cast<std::size_t>(i)));
      }
      Bytes pdu{function};
      pushWord(pdu, start);
      pushWord(pdu, count);
      return pdu;
    }
    default:
      return exception(function, kIllegalFunction);
  }
}

}  // namespace velmora::sim
