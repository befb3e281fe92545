// Cost of the 645 decoder on the window's thread: one received-data event as
// the buffer fills with line noise, with and without 68H bytes, behind an
// answer whose check byte is wrong (it stays at the head of RecvBuf), and one
// whole read exchange on the virtual clock.
#include <benchmark/benchmark.h>

#include "bench/ReceiveEventLoop.h"

#include <random>

#include "engine/Transaction.h"
#include "protocols/dlt645/Dlt645Decoder.h"
#include "protocols/dlt645/Dlt645Frame.h"
#include "tests/support/Hex.h"
#include "tests/support/StationFixture.h"
#include "protocols/dlt645/Dlt645Controls.h"

using namespace velmora;
using velmora::test::ScriptedReply;
using velmora::test::Station;

namespace {

// Noise; with68 mixes 68H and FEH bytes in, so every event runs the locator.
Bytes noise(std::size_t n, bool with68) {
  std::mt19937 rng(42);
  const std::uint8_t plain[] = {0xFE, 0x00, 0x42, 0x7F, 0xFF, 0x13, 0x16, 0x99};
  const std::uint8_t mixed[] = {0x68, 0xFE, 0x00, 0x42, 0x68, 0xFF, 0x16, 0x99};
  Bytes out(n);
  for (auto& b : out) b = with68 ? mixed[rng() % 8] : plain[rng() % 8];
  return out;
}

Bytes readRequest() {
  return complete645Frame(build645Frame(dlt645AddressBytes("000000000001"), 0x01, identifier2(0x9010)));
}

void prepare(Station& st, Bytes buffered) {
  TFrmMain& f = st.f();
  f.state.ActiveProtocol = f.pageEntry<Dlt645Controls>().protocol;
  f.state.SentFrame = readRequest();
  f.state.RecvBuf = std::move(buffered);
}

// One received-data event as the engine handles it: one more byte in
// RecvBuf (the engine keeps at most kRecvBufCap), then the decoder.
void receiveEvents(benchmark::State& state, Station& st) {
  TFrmMain& f = st.f();
  bench::awaitAnswer(f);
  for (auto _ : state) {
    f.state.RecvBuf.push_back(0x13);
    KorvRS232RxChar(f, 0);
    f.state.RecvBuf.pop_back();
  }
  if (f.state.AnswerOk) state.SkipWithError("noise taken for an answer");
  state.counters["buffered"] = static_cast<double>(f.state.RecvBuf.size());
}

void BM_ReceiveEventOnNoiseWithout68(benchmark::State& state) {
  Station st;
  prepare(st, noise(static_cast<std::size_t>(state.range(0)), false));
  receiveEvents(state, st);
}
BENCHMARK(BM_ReceiveEventOnNoiseWithout68)->Arg(100)->Arg(1000)->Arg(10000);

void BM_ReceiveEventOnNoiseWith68(benchmark::State& state) {
  Station st;
  prepare(st, noise(static_cast<std::size_t>(state.range(0)), true));
  receiveEvents(state, st);
}
BENCHMARK(BM_ReceiveEventOnNoiseWith68)->Arg(100)->Arg(1000)->Arg(10000);

// A read answer with a wrong check byte at the head, the rest noise.
void BM_ReceiveEventBehindABadFrame(benchmark::State& state) {
  Station st;
  Bytes bad = complete645Frame(test::hexBytes("68 01 00 00 00 00 00 68 81 06 43 C3 69 84 7B 53"));
  bad[bad.size() - 2] ^= 0x01;
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  Bytes buffered = bad;
  const Bytes rest = noise(n > bad.size() ? n - bad.size() : 0, true);
  buffered.insert(buffered.end(), rest.begin(), rest.end());
  prepare(st, buffered);
  receiveEvents(state, st);
}
BENCHMARK(BM_ReceiveEventBehindABadFrame)->Arg(100)->Arg(1000)->Arg(10000);

// Request written, the 18-byte answer in three pieces, accepted and shown.
void BM_ReadExchange(benchmark::State& state) {
  Station st;
  TFrmMain& f = st.f();
  f.state.ActiveProtocol = f.pageEntry<Dlt645Controls>().protocol;
  f.DelayTimer1.setInterval(1000);
  st.port.setConnected(true);
  const Bytes answer = complete645Frame(test::hexBytes("68 01 00 00 00 00 00 68 81 06 43 C3 69 84 7B 53"));
  st.port.responder = [&](const Bytes&) { return std::vector<ScriptedReply>{ScriptedReply(answer, 30, 3)}; };
  const Bytes frame = build645Frame(dlt645AddressBytes("000000000001"), 0x01, identifier2(0x9010));
  for (auto _ : state) {
    Send645Frame(f, frame);
    if (!f.state.AnswerOk) state.SkipWithError("answer not accepted");
  }
}
BENCHMARK(BM_ReadExchange);

}  // namespace
