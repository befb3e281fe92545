#pragma once
// Windows only: the station's UTF-8 texts to and from the UTF-16 of the wide
// Win32 calls (paths, registry names and data, environment variables). The
// narrow calls would read the texts in the system's ANSI code page instead.
#include <string>

namespace velmora {

// A broken UTF-8 sequence becomes U+FFFD.
std::wstring utf8ToWide(const std::string& utf8);
// A lone surrogate becomes U+FFFD.
std::string wideToUtf8(const std::wstring& wide);

}  // namespace velmora
