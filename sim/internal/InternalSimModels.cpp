#include "sim/internal/InternalSimModels.h"

#include "sim/SimConfigText.h"

namespace velmora::sim {

namespace {

void addDefaultDevices(SimConfig& config) {
  // One water meter, address 00000001, four wheels, a valve, answering
  // broadcasts: the internal page's first read and self-test.
  InternalMeterConfig meter;
  meter.address = "00000001";
  meter.typeByte = 0x43;
  meter.reading = 1234;
  meter.hasValve = true;
  meter.wheelCount = 4;
  meter.answersBroadcast = true;
  config.devices.emplace_back(meter);
}

}  // namespace

PageSimModels internalSimModels() {
  return {{{"internal", parseMeterDescription, "internal:ADDR8[,KEY..]   an internal-protocol meter (the word may be left out)"}},
          addDefaultDevices, "tsLB", "00000001"};
}

}  // namespace velmora::sim
