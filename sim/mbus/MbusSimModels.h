#pragma once
// The simulator's part for the M-Bus page: the wired M-Bus meter, the word
// that names it in a device description and the meter it puts on the
// default line.
#include "sim/ProtocolModels.h"

namespace velmora::sim {

PageSimModels mbusSimModels();

}  // namespace velmora::sim
