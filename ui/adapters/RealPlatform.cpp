#include "ui/adapters/RealPlatform.h"

#include "sim/SimulatorPortSwitch.h"
#include "store/SystemRegistry.h"
#include "ui/adapters/QtSerialPortAdapter.h"

namespace velmora {

namespace {

std::unique_ptr<SerialPort> makePort(EventLoop& loop, bool simulator) {
  auto real = std::make_unique<QtSerialPortAdapter>();
  if (!simulator) return real;
  return sim::makeSimulatorSwitch(std::move(real), loop, sim::defaultSimConfig());
}

}  // namespace

RealPlatform::RealPlatform(Dialogs& dialogs, const RealPlatformOptions& options)
    : port_(makePort(loop_, options.simulator)),
      registry_(makeSystemRegistry()),
      location_(locateSettings(options.programPath, options.home)),
      platform_{*port_, loop_, dialogs, clock_, files_, ini_, *registry_, location_.appDir, location_.settingsFile} {}

}  // namespace velmora
