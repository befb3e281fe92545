#pragma once
// Shared by the settings location and its per-system parts: UTF-8 texts to
// paths and back. Through char8_t, so that Windows reads them as UTF-8 and
// not in its ANSI code page; back with '/' separators on both systems.
#include <filesystem>
#include <string>
#include <vector>

namespace velmora::userfolder {

inline std::filesystem::path pathOf(const std::string& utf8) {
  return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

inline std::string textOf(const std::filesystem::path& path) {
  const std::u8string text = path.generic_u8string();
  return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

// Per system: whether the folder's permission bits let this process write
// there, as they apply to its user and groups (root included).
bool bitsAllowWriting(const std::string& folder);
// Whether two parts of a path name the same folder (case counts on Linux,
// not on Windows).
bool sameName(const std::string& a, const std::string& b);

}  // namespace velmora::userfolder
