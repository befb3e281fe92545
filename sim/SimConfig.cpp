/*
 * Turns a description of a line into live devices: defaultSimConfig collects the pages' default
 * devices, makeDevice builds one device from its config, and populateBus puts them on a bus in
 * config order.
 */
#include "sim/SimConfig.h"

#include <algorithm>
#include <stdexcept>

#include "sim/ProtocolModels.h"

namespace velmora::sim {

SimConfig defaultSimConfig() {
  SimConfig config;
  for (const PageSimModels& page : pageSimModels()) {
    if (page.addDefaultDevices) page.addDefaultDevices(config);
  }
  // The base model's meters lead the line, as a line of internal meters
  // described without words would.
  std::stable_partition(config.devices.begin(), config.devices.end(),
                        [](const SimDeviceConfig& d) { return std::holds_alternative<InternalMeterConfig>(d); });
  return config;
}

std::unique_ptr<SimDevice> makeDevice(const SimDeviceConfig& config) {
  // One overload per alternative of SimDeviceConfig; std::visit does not compile if a new
  // alternative has none.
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

// Sets only the rule and the devices; lineFraming is left to the caller. Devices are appended, so
// those already on the bus keep their indexes, and if makeDevice throws, the ones added before it
// stay.
void populateBus(MeterBus& bus, const SimConfig& config) {
  bus.broadcastRule = config.broadcastRule;
  for (const SimDeviceConfig& device : config.devices) bus.add(makeDevice(device));
}

}  // namespace velmora::sim
