#include "bench/PageReads.h"

namespace velmora::bench {

// The FRM01 page reads the meter its address box names at start.
PageRead frm01Read() { return {"frm01", "tsKLM", "frm01:0001", "", {}, "btnKLMdsj", false}; }

}  // namespace velmora::bench
