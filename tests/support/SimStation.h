#pragma once
// The whole station against the in-process meter simulator on virtual time:
// the port list offers "SIM" (the real side lists nothing), so "SIM" is
// item 0 and is opened at start-up.
#include <memory>

#include "sim/SimPort.h"
#include "sim/SimulatorPortSwitch.h"
#include "tests/support/StationFixture.h"

namespace velmora::test {

class SimLinePort : public sim::SimulatorPortSwitch {
 public:
  SimLinePort(VirtualLoop& loop, const sim::SimConfig& config)
      : SimulatorPortSwitch(noRealPorts(loop), std::make_unique<sim::SimPort>(loop, config)) {}

 private:
  static std::unique_ptr<SerialPort> noRealPorts(VirtualLoop& loop) {
    auto real = std::make_unique<ScriptedPort>(loop);
    real->ports.clear();
    return real;
  }
};

class SimStation : public StationOn<SimLinePort> {
 public:
  explicit SimStation(const sim::SimConfig& config) : StationOn<SimLinePort>(config) { show(); }
  sim::SimPort& sim() { return port.simPort(); }
};

}  // namespace velmora::test
