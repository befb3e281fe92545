#pragma once
// What the program entries give the window: the real serial port (with the
// simulated meter line beside it on request), the Qt loop, the computer's
// clock and files, the settings file and the system's registry source (the
// Windows registry, or the serial device map on Linux).
#include <memory>
#include <optional>
#include <string>

#include "model/FrmMain.h"
#include "platform/StdFileSystem.h"
#include "platform/SystemClock.h"
#include "store/RegistrySource.h"
#include "store/SettingsLocation.h"
#include "store/qt/QSettingsIniFile.h"
#include "ui/adapters/QtEventLoop.h"

namespace velmora {

// The system's serial port, not yet named or opened: QSerialPort, or the
// Win32 communications calls on Windows.
std::unique_ptr<SerialPort> makeSystemSerialPort();

struct RealPlatformOptions {
  std::string programPath;
  std::optional<std::string> home;  // settings and history folder
  bool simulator = false;           // list the simulated meter line as "SIM"
};

class RealPlatform {
 public:
  RealPlatform(Dialogs& dialogs, const RealPlatformOptions& options);
  RealPlatform(const RealPlatform&) = delete;
  RealPlatform& operator=(const RealPlatform&) = delete;

  Platform& platform() { return platform_; }
  const SettingsLocation& location() const { return location_; }
  EventLoop& loop() { return loop_; }

 private:
  QtEventLoop loop_;
  std::unique_ptr<SerialPort> port_;
  SystemClock clock_;
  StdFileSystem files_;
  QSettingsIniFactory ini_;
  std::unique_ptr<RegistrySource> registry_;
  SettingsLocation location_;
  Platform platform_;
};

}  // namespace velmora
