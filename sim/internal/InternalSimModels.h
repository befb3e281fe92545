#pragma once
// The simulator's part for this page: the internal-protocol meter, the simulator's base model, the words that name them in
// a device description and the devices they put on the default line.
#include "sim/ProtocolModels.h"

namespace velmora::sim {

PageSimModels internalSimModels();

}  // namespace velmora::sim
