#include "bench/PageReads.h"

namespace velmora::bench {

// The Modbus page reads two registers of slave 1; 3.5 characters of
// silence end a frame.
PageRead modbusRead() { return {"modbus", "tsMODBUS", "modbus:1", "", {}, "btnReadMODBUS", false, 3.5}; }

}  // namespace velmora::bench
