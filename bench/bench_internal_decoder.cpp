// Cost of the internal decoder on the window's thread: one received-data
// event on a line that delivers noise without any answer header, as the
// buffer fills, and one whole read exchange on the virtual clock.
#include <benchmark/benchmark.h>

#include <random>

#include "bench/ReceiveEventLoop.h"
#include "protocols/internal/InternalCrc16.h"
#include "protocols/internal/InternalDecoder.h"
#include "protocols/internal/InternalFrame.h"
#include "engine/Transaction.h"
#include "tests/support/StationFixture.h"
#include "protocols/internal/InternalControls.h"

using namespace velmora;
using velmora::test::ScriptedReply;
using velmora::test::Station;

namespace {

const Bytes kReadBroadcast{0xFF, 0xFF, 0xFF, 0xFF, 'R'};

// Line noise that holds no "SSSSB" header, with many 'S' and FEH bytes so
// that the searches have partial matches to reject.
Bytes noise(std::size_t n) {
  std::mt19937 rng(42);
  const std::uint8_t alphabet[] = {'S', 'S', 0xFE, 0x00, 0x42, 0x7F, 0xFF, 0x13};
  Bytes out(n);
  for (std::size_t i = 0; i < n; ++i) {
    out[i] = alphabet[rng() % sizeof alphabet];
    if (i >= 4 && out[i] == 'B' && out[i - 1] == 'S') out[i] = 0x00;
  }
  return out;
}

void prepare(Station& st, std::size_t buffered) {
  TFrmMain& f = st.f();
  test::setDecoder(f, f.pageEntry<InternalControls>().protocol, DecodeInternalAnswer);
  f.state.ActiveProtocol = f.pageEntry<InternalControls>().protocol;
  f.state.SentFrame = buildInternalFrame(kReadBroadcast);
  f.state.RecvBuf = noise(buffered);
}

// One received-data event as the engine handles it: one more byte in
// RecvBuf (the engine keeps at most kRecvBufCap), then the decoder.
void BM_ReceiveEventOnNoise(benchmark::State& state) {
  Station st;
  prepare(st, static_cast<std::size_t>(state.range(0)));
  TFrmMain& f = st.f();
  bench::oneReceiveEventPerIteration(state, f);
}
BENCHMARK(BM_ReceiveEventOnNoise)->Arg(100)->Arg(1000)->Arg(10000);

// The same with the request's echo inside the noise (a two-wire line).
void BM_ReceiveEventOnNoiseWithEcho(benchmark::State& state) {
  Station st;
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  prepare(st, n);
  TFrmMain& f = st.f();
  const Bytes& echo = f.state.SentFrame;
  f.state.RecvBuf.insert(f.state.RecvBuf.begin() + static_cast<std::ptrdiff_t>(n / 2), echo.begin(), echo.end());
  f.state.RecvBuf.resize(std::min(f.state.RecvBuf.size(), kRecvBufCap - 1));
  bench::awaitAnswer(f);
  for (auto _ : state) {
    f.state.RecvBuf.push_back(0x13);
    KorvRS232RxChar(f, 0);
    f.state.RecvBuf.pop_back();
  }
}
BENCHMARK(BM_ReceiveEventOnNoiseWithEcho)->Arg(1000)->Arg(4000);

// The decoder alone on a buffer of the given size, also beyond the cap.
void BM_DecoderOnNoise(benchmark::State& state) {
  Station st;
  prepare(st, static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) DecodeInternalAnswer(st.f());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_DecoderOnNoise)->Arg(100)->Arg(1000)->Arg(10000);

// Request written, 23-byte reading answer in three pieces, accepted and
// shown; the settle time and the answer delay pass on the virtual clock.
void BM_ReadExchange(benchmark::State& state) {
  Station st;
  TFrmMain& f = st.f();
  test::setDecoder(f, f.pageEntry<InternalControls>().protocol, DecodeInternalAnswer);
  f.state.ActiveProtocol = f.pageEntry<InternalControls>().protocol;
  f.DelayTimer1.setInterval(1000);
  st.port.setConnected(true);
  Bytes body{0x01, 0x00, 0x00, 0x00, 'R', 0x43, 0x10, 0x34, 0x12, 0x00, 0x00, 0x35, 0x78, 0x78, 0x78};
  const std::uint16_t crc = InternalCrc16(body);
  Bytes answer{'S', 'S', 'S', 'S', 'B'};
  answer.insert(answer.end(), body.begin(), body.end());
  answer.insert(answer.end(), {static_cast<std::uint8_t>(crc >> 8), static_cast<std::uint8_t>(crc), 'E'});
  st.port.responder = [&](const Bytes&) {
    ScriptedReply r;
    r.bytes = answer;
    r.pieces = 3;
    return std::vector<ScriptedReply>{r};
  };
  for (auto _ : state) {
    SendInternalFrame(f, kReadBroadcast);
    if (!f.state.AnswerOk) state.SkipWithError("answer not accepted");
  }
}
BENCHMARK(BM_ReadExchange);

}  // namespace
