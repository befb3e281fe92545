#include "sim/cjt188/Cjt188SimModels.h"

#include "sim/cjt188/Cjt188Meter.h"
#include "sim/cjt188/Cjt188MeterDescription.h"

namespace velmora::sim {

namespace {

void addDefaultDevices(SimConfig& config) {
  // The 188 page's water meter at the page's own address and type.
  Cjt188MeterConfig cjt188;
  cjt188.address = "00000805000001";
  cjt188.type = 0x10;
  cjt188.flow = 123456;
  config.devices.emplace_back(modelDevice<Cjt188Meter>("188", cjt188));
}

}  // namespace

PageSimModels cjt188SimModels() {
  return {{{"188", parseCjt188MeterDescription, kCjt188MeterHelp}},
          addDefaultDevices, "ts188", "188:00000805000001"};
}

}  // namespace velmora::sim
