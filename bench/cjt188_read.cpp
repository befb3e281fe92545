#include "bench/PageReads.h"

namespace velmora::bench {

// The 188 page reads the data of the meter its address box names at start.
PageRead cjt188Read() { return {"cjt188", "ts188", "188:00000805000001", "", {}, "btnDs188", false}; }

}  // namespace velmora::bench
