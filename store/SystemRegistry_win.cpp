/*
 * Each call makes a new Win32Registry that the caller owns.
 */
#include "store/SystemRegistry.h"
#include "store/Win32Registry.h"

namespace velmora {

std::unique_ptr<RegistrySource> makeSystemRegistry() { return std::make_unique<Win32Registry>(); }

}  // namespace velmora
