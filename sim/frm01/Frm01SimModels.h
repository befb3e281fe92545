#pragma once
// The simulator's part for this page: the FRM01 meter, the words that name them in
// a device description and the devices they put on the default line.
#include "sim/ProtocolModels.h"

namespace velmora::sim {

PageSimModels frm01SimModels();

}  // namespace velmora::sim
