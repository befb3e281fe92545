#pragma once
// The measured loop of the decoder benchmarks: one received-data event per
// iteration on the buffer prepared, which one more byte keeps changing and
// the loop puts back, so every iteration sees the same bytes.
#include <benchmark/benchmark.h>

#include "engine/Exchange.h"
#include "engine/Transaction.h"
#include "model/FrmMain.h"

namespace velmora::bench {

// Received data reaches the decoder only while a request waits for its answer.
inline void awaitAnswer(TFrmMain& f) {
  if (!f.state.exchangeOpen()) openExchange(f, f.state.SentFrame);
}

inline void oneReceiveEventPerIteration(benchmark::State& state, TFrmMain& f) {
  awaitAnswer(f);
  for (auto _ : state) {
    f.state.RecvBuf.push_back(0x13);
    KorvRS232RxChar(f, 0);
    f.state.RecvBuf.pop_back();
  }
  state.counters["buffered"] = static_cast<double>(f.state.RecvBuf.size());
}

}  // namespace velmora::bench
