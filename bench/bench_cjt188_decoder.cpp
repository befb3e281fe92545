// Cost of the 188 decoder on the window's thread as the received bytes pile
// up without an answer: line noise full of 68H and FEH bytes (each 68H a
// start the locator must try), then one received-data event, and the
// decoder alone. Also the acceptance of a long read-data answer behind the
// noise of an echoing line.
#include <benchmark/benchmark.h>

#include <random>

#include "bench/ReceiveEventLoop.h"
#include "engine/Transaction.h"
#include "protocols/cjt188/Cjt188Decoder.h"
#include "tests/support/Hex.h"
#include "tests/support/StationFixture.h"
#include "protocols/cjt188/Cjt188Controls.h"

using namespace velmora;
using velmora::test::Station;

namespace {

const Bytes kReadRequest = test::hexBytes("68 10 01 00 00 05 08 00 00 01 03 90 1F 00 39 16");

Bytes noise(std::size_t n) {
  std::mt19937 rng(42);
  const std::uint8_t alphabet[] = {0x68, 0xFE, 0x16, 0x00, 0x10, 0x81, 0xFF, 0x09};
  Bytes out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = alphabet[rng() % sizeof alphabet];
  return out;
}

void prepare(Station& st, std::size_t buffered) {
  TFrmMain& f = st.f();
  st.show();
  f.selectPageByOperator(f.pageEntry<Cjt188Controls>().tab);
  f.state.SentFrame = kReadRequest;
  f.state.RecvBuf = noise(buffered);
}

// One received-data event: one more byte, then the decoder via the dispatch.
void BM_ReceiveEventOnNoise(benchmark::State& state) {
  Station st;
  prepare(st, static_cast<std::size_t>(state.range(0)));
  TFrmMain& f = st.f();
  bench::oneReceiveEventPerIteration(state, f);
}
BENCHMARK(BM_ReceiveEventOnNoise)->Arg(100)->Arg(1000)->Arg(10000);

void BM_DecoderOnNoise(benchmark::State& state) {
  Station st;
  prepare(st, static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) Decode188Answer(st.f());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_DecoderOnNoise)->Arg(100)->Arg(1000)->Arg(10000);

// The locator alone on the same buffers.
void BM_LocatorOnNoise(benchmark::State& state) {
  const Bytes work = noise(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(locate188Answer(work));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_LocatorOnNoise)->Arg(100)->Arg(1000)->Arg(10000);

// A long read-data answer accepted behind the echo: the decoding and every
// label it writes.
void BM_AcceptLongReadData(benchmark::State& state) {
  Station st;
  prepare(st, 0);
  TFrmMain& f = st.f();
  Bytes answer = test::hexBytes(
      "68 10 01 00 00 05 08 00 00 81 16 90 1F 00 45 23 01 00 2C 00 00 01 00 2C 12 08 13 27 06 18 20 25 00");
  std::uint8_t sum = 0;
  for (std::uint8_t b : answer) sum = static_cast<std::uint8_t>(sum + b);
  answer.push_back(sum);
  answer.push_back(0x16);
  Bytes received = test::hexBytes("FE FE FE");
  received.insert(received.end(), kReadRequest.begin(), kReadRequest.end());
  received.insert(received.end(), {0xFE, 0xFE, 0xFE});
  received.insert(received.end(), answer.begin(), answer.end());
  for (auto _ : state) {
    f.state.RecvBuf = received;
    Decode188Answer(f);
  }
  state.counters["answered"] = cjt188Controls(f).Cjt188Counts.Ok;
}
BENCHMARK(BM_AcceptLongReadData);

}  // namespace
