// Cost of the FRM01 decoder on the window's thread as the buffer fills:
// noise without any BBH (the cheap test turns the event away), noise behind
// a BBH whose copies differ (the worst case: every event copies the buffer
// and checks it again), the request's echo in the noise, and one whole read
// exchange on the virtual clock.
#include <benchmark/benchmark.h>

#include "bench/ReceiveEventLoop.h"

#include <random>

#include "engine/Transaction.h"
#include "protocols/frm01/Frm01Decoder.h"
#include "protocols/frm01/Frm01Frame.h"
#include "tests/support/StationFixture.h"
#include "protocols/frm01/Frm01Controls.h"

using namespace velmora;
using velmora::test::ScriptedReply;
using velmora::test::Station;

namespace {

// Line noise without BBH, with many bytes of the request codes.
Bytes noise(std::size_t n) {
  std::mt19937 rng(42);
  const std::uint8_t alphabet[] = {0xDD, 0xAA, 0xEE, 0x00, 0x12, 0x34, 0xFF, 0x13};
  Bytes out(n);
  for (auto& b : out) b = alphabet[rng() % sizeof alphabet];
  return out;
}

void prepare(Station& st, Bytes buffered) {
  TFrmMain& f = st.f();
  f.setActivePage(f.pageEntry<Frm01Controls>().tab);
  f.state.ActiveProtocol = f.pageEntry<Frm01Controls>().protocol;
  f.state.SentFrame = frm01ReadDataRequest({0x12, 0x34});
  f.state.RecvBuf = std::move(buffered);
}

Bytes spoiltAnswerThenNoise(std::size_t n) {
  Bytes b = {0xBB, 0xDD, 0x12, 0x34, 0x00, 0x00, 0x05, 0x67, 0xDD, 0x12, 0x34, 0x00, 0x00, 0x05, 0x68};
  const Bytes rest = noise(n > b.size() ? n - b.size() : 0);
  b.insert(b.end(), rest.begin(), rest.end());
  b.resize(n);
  return b;
}

void BM_Frm01DecoderOnNoise(benchmark::State& state) {
  Station st;
  prepare(st, noise(static_cast<std::size_t>(state.range(0))));
  for (auto _ : state) DecodeFrm01Answer(st.f());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Frm01DecoderOnNoise)->Arg(100)->Arg(1000)->Arg(10000);

void BM_Frm01DecoderBehindASpoiltAnswer(benchmark::State& state) {
  Station st;
  prepare(st, spoiltAnswerThenNoise(static_cast<std::size_t>(state.range(0))));
  for (auto _ : state) DecodeFrm01Answer(st.f());
  if (st.f().state.AnswerOk) state.SkipWithError("a spoilt answer was accepted");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Frm01DecoderBehindASpoiltAnswer)->Arg(100)->Arg(1000)->Arg(10000);

void BM_Frm01DecoderWithEchoBehindASpoiltAnswer(benchmark::State& state) {
  Station st;
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  Bytes b = noise(n);
  const Bytes echo = frm01ReadDataRequest({0x12, 0x34});
  b.insert(b.begin(), echo.begin(), echo.end());
  const Bytes spoilt = spoiltAnswerThenNoise(15);
  b.insert(b.begin() + static_cast<std::ptrdiff_t>(echo.size()), spoilt.begin(), spoilt.end());
  b.resize(n);
  prepare(st, std::move(b));
  for (auto _ : state) DecodeFrm01Answer(st.f());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Frm01DecoderWithEchoBehindASpoiltAnswer)->Arg(100)->Arg(1000)->Arg(10000);

// One received-data event as the engine handles it, on a buffer behind a
// spoilt answer (the engine keeps at most kRecvBufCap bytes).
void BM_Frm01ReceiveEventBehindASpoiltAnswer(benchmark::State& state) {
  Station st;
  prepare(st, spoiltAnswerThenNoise(static_cast<std::size_t>(state.range(0))));
  TFrmMain& f = st.f();
  bench::awaitAnswer(f);
  for (auto _ : state) {
    f.state.RecvBuf.push_back(0x13);
    KorvRS232RxChar(f, 0);
    f.state.RecvBuf.pop_back();
  }
}
BENCHMARK(BM_Frm01ReceiveEventBehindASpoiltAnswer)->Arg(100)->Arg(1000)->Arg(4000);

// Read data written, 15-byte answer in three pieces, accepted and shown.
void BM_Frm01ReadExchange(benchmark::State& state) {
  Station st;
  TFrmMain& f = st.f();
  f.FormShow();
  st.port.setConnected(true);
  f.selectPageByOperator(f.pageEntry<Frm01Controls>().tab);
  f.DelayTimer1.setInterval(1000);
  st.port.responder = [](const Bytes&) {
    ScriptedReply r;
    r.bytes = {0xBB, 0xDD, 0x12, 0x34, 0x00, 0x00, 0x05, 0x67, 0xDD, 0x12, 0x34, 0x00, 0x00, 0x05, 0x67};
    r.pieces = 3;
    return std::vector<ScriptedReply>{r};
  };
  const Bytes request = frm01ReadDataRequest({0x12, 0x34});
  for (auto _ : state) {
    SendFrm01Frame(f, request);
    if (!f.state.AnswerOk) state.SkipWithError("answer not accepted");
  }
}
BENCHMARK(BM_Frm01ReadExchange);

}  // namespace
