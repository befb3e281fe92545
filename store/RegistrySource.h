#pragma once
// A hierarchical key-value source with the registry's operations: on Windows
// the registry itself, elsewhere a source built from the system's serial
// devices that serves the port-list refresh.
#include <cstdint>
#include <optional>
#include <string>

namespace velmora {

class RegistrySource {
 public:
  virtual ~RegistrySource() = default;
  // Opens the key path (below the root); creates it when create is true.
  // False when the key cannot be opened.
  virtual bool openKey(std::uint32_t rootKeyHandle, const std::string& keyPath, bool create) = 0;
  virtual bool valueExists(std::uint32_t rootKeyHandle, const std::string& keyPath, const std::string& name) = 0;
  // Nothing when the value cannot be read.
  virtual std::optional<std::string> readValue(std::uint32_t rootKeyHandle, const std::string& keyPath, const std::string& name) = 0;
  // Throws StationError when the value cannot be written.
  virtual void writeValue(std::uint32_t rootKeyHandle, const std::string& keyPath, const std::string& name, const std::string& value) = 0;
};

}  // namespace velmora
