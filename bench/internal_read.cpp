#include "bench/PageReads.h"

namespace velmora::bench {

// The internal page reads meter 00000001 by its address (not the broadcast
// read); its send routine settles before the write.
PageRead internalRead() { return {"internal", "tsLB", "00000001", "", {"ckBroadcast=0", "edtAddress=00000001"}, "btnReadMeter", true}; }

}  // namespace velmora::bench
