#pragma once
// The simulator's part for this page: the Modbus RTU slave, the words that name them in
// a device description and the devices they put on the default line.
#include "sim/ProtocolModels.h"

namespace velmora::sim {

PageSimModels modbusSimModels();

}  // namespace velmora::sim
