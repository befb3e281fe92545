#pragma once
// A Modbus slave as a device description of velmora-sim ("modbus:ADDR,KEY=VALUE,..."):
//
//   ADDR        slave address, decimal 1..247
//   value=N     a signed 32-bit value in two holding registers, high word first
//   bcd=N       up to eight decimal digits as BCD in the same two registers
//   at=HHHH     where value or bcd stands (default 0000)
//   reg=HHHH:VVVV    one holding register (hexadecimal)
//   input=HHHH:VVVV  one input register (hexadecimal)
//   float=F     a single-precision float in input registers 0000 (low word) and 0001
//   baud=N      the baud code register 0015H starts with (default 4)
//   ackold      acknowledge a new address from the old one
//   and the fault keys every model takes (see DeviceDescription.h)
#include <string>

#include "sim/SimConfig.h"

namespace velmora::sim {

struct ModbusSlaveConfig;

// The echo key, the line's, goes to config.
bool parseModbusSlaveDescription(const std::string& description, ModbusSlaveConfig& slave, SimConfig& config,
                                 std::string& error);
// The protocol-model row's parser: appends the slave to config.
bool parseModbusDeviceDescription(const std::string& description, const InternalMeterConfig& base, SimConfig& config,
                           std::string& error);

}  // namespace velmora::sim
