#pragma once
// What a simulated line holds: its devices in bus order, the broadcast rule,
// the converter's echo, and the speed the pty or serial runner paces at.
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "sim/internal/InternalMeter.h"
#include "sim/LineFraming.h"
#include "sim/MeterBus.h"
#include "sim/SimLine.h"
#include "sim/internal/TestRigNode.h"

namespace velmora::sim {

// A device of any other protocol model, made by that model's own factory.
struct ModelDeviceConfig {
  std::string protocol;  // its word in the protocol-model table
  std::function<std::unique_ptr<SimDevice>()> make;
};

// The device a model's word names, made as Device from a copy of config.
template <class Device, class Config>
ModelDeviceConfig modelDevice(const char* word, const Config& config) {
  return {word, [config] { return std::make_unique<Device>(config); }};
}

using SimDeviceConfig = std::variant<InternalMeterConfig, TestRigNodeConfig, ModelDeviceConfig>;

struct SimConfig {
  std::vector<SimDeviceConfig> devices;
  BroadcastRule broadcastRule = BroadcastRule::Collide;
  LineOptions line;
  // The runner's line speed. The in-process port uses the speed the station
  // sets on it instead.
  int baud = 2400;
  // The runner's line framing; the in-process port uses the station's.
  LineFraming framing;
  // A driver hands received bytes over this long after the first of them
  // arrived, with everything that came in meanwhile.
  int deliveryLatencyMs = 3;
};

// A meter for every page, each answering the page's first read with the
// page's defaults (each page's addDefaultDevices, ProtocolModels.h): one
// internal-protocol water meter, address 00000001, four wheels, a valve,
// answering broadcasts, first; a DL/T 645 meter 000000000000 (reading
// 1234.56) and a 645 node 000010000009 of the test rig (password 00000000,
// 8E1); one FRM01 meter 0001 reading 1234; a CJ/T 188 water meter
// 00000805000001 (flow 1234.56); Modbus slave 1 holding 00123456 as BCD in
// registers 0000 and 0001.
SimConfig defaultSimConfig();

// Throws std::invalid_argument for a device config its model refuses.
std::unique_ptr<SimDevice> makeDevice(const SimDeviceConfig& config);
void populateBus(MeterBus& bus, const SimConfig& config);

}  // namespace velmora::sim
