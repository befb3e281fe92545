#pragma once
// The simulator's part for this page: the DL/T 645 meter and the test rig's 645 node, the words that name them in
// a device description and the devices they put on the default line.
#include "sim/ProtocolModels.h"

namespace velmora::sim {

PageSimModels dlt645SimModels();

}  // namespace velmora::sim
