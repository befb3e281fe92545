#pragma once
// Windows only: the registry itself through the wide Win32 registry calls,
// for the registry mode of the settings store and so for the port list
// (HKEY_LOCAL_MACHINE\HARDWARE\DEVICEMAP\SERIALCOMM).
//
// Names and data are UTF-8 here and UTF-16 in the registry. Texts are
// stored as REG_SZ; a REG_DWORD reads as its signed decimal value, so that
// a number another program stored reads as a number. Keys are opened with
// the rights the operation needs, no more: HKEY_LOCAL_MACHINE\HARDWARE
// refuses write access to a user who is not an administrator, and the port
// list must still be read then.
#include "store/RegistrySource.h"

namespace velmora {

class Win32Registry : public RegistrySource {
 public:
  bool openKey(std::uint32_t rootKeyHandle, const std::string& keyPath, bool create) override;
  bool valueExists(std::uint32_t rootKeyHandle, const std::string& keyPath, const std::string& name) override;
  std::optional<std::string> readValue(std::uint32_t rootKeyHandle, const std::string& keyPath,
                                       const std::string& name) override;
  void writeValue(std::uint32_t rootKeyHandle, const std::string& keyPath, const std::string& name,
                  const std::string& value) override;
};

}  // namespace velmora
