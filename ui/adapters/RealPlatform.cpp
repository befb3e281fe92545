/*
 * Assembles the platform services that the program runs on, with the serial port chosen by build
 * target and optionally wrapped by a simulator switch.
 */
#include "ui/adapters/RealPlatform.h"

#include "sim/SimulatorPortSwitch.h"
#include "store/SystemRegistry.h"
#ifdef _WIN32
#include "ui/adapters/WinSerialPortAdapter.h"
#else
#include "ui/adapters/QtSerialPortAdapter.h"
#endif

namespace velmora {

std::unique_ptr<SerialPort> makeSystemSerialPort() {
#ifdef _WIN32
  return std::make_unique<WinSerialPortAdapter>();
#else
  return std::make_unique<QtSerialPortAdapter>();
#endif
}

namespace {

// The real port is made in both cases; with the simulator on, its ownership passes to the switch.
std::unique_ptr<SerialPort> makePort(EventLoop& loop, bool simulator) {
  auto real = makeSystemSerialPort();
  if (!simulator) return real;
  return sim::makeSimulatorSwitch(std::move(real), loop, sim::defaultSimConfig());
}

}  // namespace

// Members are initialised in the order of their declaration, so port_, registry_ and location_
// must be declared before platform_, which uses all three.
RealPlatform::RealPlatform(Dialogs& dialogs, const RealPlatformOptions& options)
    : port_(makePort(loop_, options.simulator)),
      registry_(makeSystemRegistry()),
      location_(locateSettings(options.programPath, options.home)),
      platform_{*port_, loop_, dialogs, clock_, files_, ini_, *registry_, location_.appDir, location_.settingsFile} {}

}  // namespace velmora
