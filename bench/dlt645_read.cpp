#include "bench/PageReads.h"

namespace velmora::bench {

// The 645 page reads (9010) the meter its address box names at start.
PageRead dlt645Read() { return {"dlt645", "ts645", "645:000000000000", "", {}, "btnDb", false}; }

}  // namespace velmora::bench
