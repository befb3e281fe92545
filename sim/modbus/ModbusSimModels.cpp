#include "sim/modbus/ModbusSimModels.h"

#include "sim/modbus/ModbusSlave.h"
#include "sim/modbus/ModbusSlaveDescription.h"

namespace velmora::sim {

namespace {

void addDefaultDevices(SimConfig& config) {
  // The Modbus page's slave 1, its reading 1234.56 as BCD in registers 0000
  // and 0001, where the page reads by default.
  ModbusSlaveConfig modbus;
  modbus.address = 0x01;
  modbus.holding = {{0x0000, 0x0012}, {0x0001, 0x3456}, {0x0015, static_cast<std::uint16_t>(0x0100 | modbus.baudCode)}};
  config.devices.emplace_back(modelDevice<ModbusSlave>("modbus", modbus));
}

}  // namespace

PageSimModels modbusSimModels() {
  return {{{"modbus", parseModbusDeviceDescription,
       "modbus:ADDR[,KEY..]      a Modbus RTU slave, ADDR 1-247: value=N bcd=N at=HHHH reg=HHHH:VVVV\n"
       "                           input=HHHH:VVVV float=F baud=N ackold and the fault keys"}},
          addDefaultDevices, "tsMODBUS", "modbus:1"};
}

}  // namespace velmora::sim
