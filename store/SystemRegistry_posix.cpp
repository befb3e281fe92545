/*
 * Each call builds a SerialDeviceRegistry on its default folders.
 */
#include "store/SerialDeviceRegistry.h"
#include "store/SystemRegistry.h"

namespace velmora {

std::unique_ptr<RegistrySource> makeSystemRegistry() { return std::make_unique<SerialDeviceRegistry>(); }

}  // namespace velmora
