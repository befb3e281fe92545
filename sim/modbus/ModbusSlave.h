#pragma once
// A Modbus RTU slave as a meter carries it: holding registers read with
// function 03H, input registers with 04H, and register 0015H that takes a
// new slave address (high byte) and baud code (low byte) by function 06H or
// 10H. Requests to slave 00H are carried out without an answer, as the
// standard's broadcast; requests with a wrong CRC are ignored.
#include <cstdint>
#include <map>
#include <string>

#include "sim/SimDevice.h"

namespace velmora::sim {

struct ModbusSlaveConfig {
  std::uint8_t address = 0x01;
  std::map<std::uint16_t, std::uint16_t> holding;  // register -> value
  std::map<std::uint16_t, std::uint16_t> input;
  std::uint8_t baudCode = 0x04;
  // The acknowledgement of a new address leaves from the new address (the
  // meters switch before they answer); false: from the old one.
  bool acknowledgeFromNewAddress = true;
  SimFaults faults;
};

// The 16-bit Modbus CRC, low byte first on the line.
std::uint16_t modbusSlaveCrc(const Bytes& bytes, std::size_t count);

class ModbusSlave : public SimDevice {
 public:
  explicit ModbusSlave(ModbusSlaveConfig config);

  std::optional<SimReply> hear(std::uint8_t byte) override;
  void lineIdle() override { request_.clear(); }
  std::string name() const override;
  const char* page() const override { return "tsMODBUS"; }

  std::uint8_t address() const { return config_.address; }
  std::uint8_t baudCode() const { return config_.baudCode; }
  const std::map<std::uint16_t, std::uint16_t>& holding() const { return config_.holding; }
  SimFaults& faults() { return config_.faults; }

 private:
  // The length of the request that request_ begins, 0 while unknown.
  std::size_t expectedLength() const;
  // The answer PDU (function and data) for a complete request; empty for none.
  Bytes execute(const Bytes& request);
  Bytes readRegisters(std::uint8_t function, const std::map<std::uint16_t, std::uint16_t>& table, std::uint16_t start,
                      std::uint16_t count) const;
  bool writeRegister(std::uint16_t reg, std::uint16_t value);

  ModbusSlaveConfig config_;
  Bytes request_;
  std::uint8_t answerAddress_ = 0;
};

}  // namespace velmora::sim
