#include "bench/PageReads.h"

namespace velmora::bench {

// The M-Bus page reads the meter at primary address 0 as a new station has
// it: SND_NKE, then REQ_UD2, two exchanges a read, at 8E1.
PageRead mbusRead() { return {"mbus", "tsMBUS", "mbus:0", "8E1", {}, "btnReadMBUS", false}; }

}  // namespace velmora::bench
