#include "sim/mbus/MbusSimModels.h"

#include "sim/mbus/MbusMeter.h"

namespace velmora::sim {

namespace {

void addDefaultDevices(SimConfig& config) {
  // The M-Bus page's first read: primary address 0, a water meter holding
  // 1234.560 m³. Its UART runs 8E1, so the other pages' frames pass it by.
  config.devices.emplace_back(modelDevice<MbusMeter>("mbus", MbusMeterConfig{}));
}

}  // namespace

PageSimModels mbusSimModels() {
  return {{{"mbus", parseMbusMeterDescription,
            "mbus:ADDR[,KEY..]        a wired M-Bus meter (8E1), primary address 0-250: id=8DIGITS man=LLL\n"
            "                           version=HH medium=HH status=HH volume=M3 energy=KWH novolume record=HEX\n"
            "                           telegrams=N apperror[=N] and the fault keys"}},
          addDefaultDevices, "tsMBUS", "mbus:0"};
}

}  // namespace velmora::sim
