#pragma once
// The registry's serial-port map off Windows: the value names of
// HKEY_LOCAL_MACHINE\HARDWARE\DEVICEMAP\SERIALCOMM served from the serial
// devices present in a /dev-like folder.
//
//   "\Device\Serial" + n         <->  <dev>/ttyS n
//   "\Device\ProlificSerial" + n <->  <dev>/ttyUSB n
//   "\Device\VCP" + n            <->  <dev>/ttyACM n      (n = 0 to 10)
//
// The data of each value is the device's path. USB and ACM nodes exist only
// while their adapter is plugged in, so their node is enough. The kernel
// keeps ttyS nodes for UARTs that are not there, so a ttyS counts only when
// the tty class folder (/sys/class/tty) shows a device behind it whose UART
// type is not 0 (unknown); with an empty tty class folder the node is enough.
// Every lookup looks at the folders afresh. Nothing can be written.
#include <string>

#include "store/RegistrySource.h"

namespace velmora {

class SerialDeviceRegistry : public RegistrySource {
 public:
  explicit SerialDeviceRegistry(std::string devFolder = "/dev", std::string ttyClassFolder = "/sys/class/tty");

  bool openKey(std::uint32_t rootKeyHandle, const std::string& keyPath, bool create) override;
  bool valueExists(std::uint32_t rootKeyHandle, const std::string& keyPath, const std::string& name) override;
  std::optional<std::string> readValue(std::uint32_t rootKeyHandle, const std::string& keyPath,
                                       const std::string& name) override;
  // Always throws StationError: the device map is read only.
  void writeValue(std::uint32_t rootKeyHandle, const std::string& keyPath, const std::string& name,
                  const std::string& value) override;

  // The device path behind a value name, or nothing for a name outside the
  // three families (whether or not the device is present).
  std::optional<std::string> devicePathFor(const std::string& valueName) const;

 private:
  bool isSerialCommKey(std::uint32_t root, const std::string& keyPath) const;
  bool present(const std::string& valueName) const;

  std::string dev_;
  std::string ttyClass_;
};

}  // namespace velmora
