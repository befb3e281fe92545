#include "bench/PageReads.h"

namespace velmora::bench {

// The Modbus page reads two registers of slave 1.
PageRead modbusRead() { return {"modbus", "tsMODBUS", "modbus:1", "", {}, "btnReadMODBUS", false}; }

}  // namespace velmora::bench
