#pragma once
// The measured loop of the decoder benchmarks: one received-data event per
// iteration on the buffer prepared, which one more byte keeps changing and
// the loop puts back, so every iteration sees the same bytes.
#include <benchmark/benchmark.h>

#include "engine/Transaction.h"
#include "model/FrmMain.h"

namespace velmora::bench {

inline void oneReceiveEventPerIteration(benchmark::State& state, TFrmMain& f) {
  for (auto _ : state) {
    f.state.RecvBuf.push_back(0x13);
    KorvRS232RxChar(f, 0);
    f.state.RecvBuf.pop_back();
  }
  state.counters["buffered"] = static_cast<double>(f.state.RecvBuf.size());
}

}  // namespace velmora::bench
