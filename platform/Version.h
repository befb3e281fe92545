#pragma once
// The station's version as its programs, packages and records show it:
// "1.1.0" for a release, "1.1.0+g<commit>" for a build between releases.
#include <string_view>

namespace velmora {

std::string_view stationVersion();

}  // namespace velmora
