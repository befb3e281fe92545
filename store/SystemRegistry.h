#pragma once
// The registry source of the running system: the Windows registry on
// Windows, the serial device map (SerialDeviceRegistry) elsewhere.
#include <memory>

#include "store/RegistrySource.h"

namespace velmora {

std::unique_ptr<RegistrySource> makeSystemRegistry();

}  // namespace velmora
