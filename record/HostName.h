#pragma once
#include <string>

namespace velmora {

// The computer's name, the station id when the settings name none.
std::string hostName();

}  // namespace velmora
