#include "sim/SimConfig.h"

#include <stdexcept>

#include "sim/cjt188/Cjt188Meter.h"
#include "sim/dlt645/Dlt645Meter.h"
#include "sim/frm01/Frm01Meter.h"
#include "sim/modbus/ModbusSlave.h"

namespace velmora::sim {

SimConfig defaultSimConfig() {
  SimConfig config;
  InternalMeterConfig meter;
  meter.address = "00000001";
  meter.typeByte = 0x43;
  meter.reading = 1234;
  meter.hasValve = true;
  meter.wheelCount = 4;
  meter.answersBroadcast = true;
  config.devices.emplace_back(meter);
  // The 645 page's meter, at the address the page starts with, and the test
  // rig's 645 node; neither hears the internal protocol's frames.
  Dlt645MeterConfig dlt645;
  dlt645.address = "000000000000";
  dlt645.reading = 123456;
  config.devices.emplace_back(ModelDeviceConfig{"645", [dlt645] { return std::make_unique<Dlt645Meter>(dlt645); }});
  Dlt645NodeConfig node;
  config.devices.emplace_back(ModelDeviceConfig{"645node", [node] { return std::make_unique<Dlt645Node>(node); }});
  // An FRM01 meter on the same line: it ignores the internal frames, and the
  // internal meter ignores its.
  Frm01MeterConfig frm01;
  frm01.address = "0001";
  frm01.reading = 1234;
  config.devices.emplace_back(ModelDeviceConfig{"frm01", [frm01] { return std::make_unique<Frm01Meter>(frm01); }});
  // The 188 page's water meter at the page's own address and type.
  Cjt188MeterConfig cjt188;
  cjt188.address = "00000805000001";
  cjt188.type = 0x10;
  cjt188.flow = 123456;
  config.devices.emplace_back(ModelDeviceConfig{"188", [cjt188] { return std::make_unique<Cjt188Meter>(cjt188); }});
  // The Modbus page's slave 1, its reading 1234.56 as BCD in registers 0000
  // and 0001, where the page reads by default.
  ModbusSlaveConfig modbus;
  modbus.address = 0x01;
  modbus.holding = {{0x0000, 0x0012}, {0x0001, 0x3456}, {0x0015, static_cast<std::uint16_t>(0x0100 | modbus.baudCode)}};
  config.devices.emplace_back(ModelDeviceConfig{"modbus", [modbus] { return std::make_unique<ModbusSlave>(modbus); }});
  return config;
}

std::unique_ptr<SimDevice> makeDevice(const SimDeviceConfig& config) {
  struct Maker {
    std::unique_ptr<SimDevice> operator()(const InternalMeterConfig& c) const { return std::make_unique<InternalMeter>(c); }
    std::unique_ptr<SimDevice> operator()(const TestRigNodeConfig& c) const { return std::make_unique<TestRigNode>(c); }
    std::unique_ptr<SimDevice> operator()(const ModelDeviceConfig& c) const {
      if (!c.make) throw std::invalid_argument("no factory for a " + c.protocol + " device");
      return c.make();
    }
  };
  return std::visit(Maker{}, config);
}

void populateBus(MeterBus& bus, const SimConfig& config) {
  bus.broadcastRule = config.broadcastRule;
  for (const SimDeviceConfig& device : config.devices) bus.add(makeDevice(device));
}

}  // namespace velmora::sim
