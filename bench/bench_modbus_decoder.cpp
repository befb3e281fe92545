// Cost of the Modbus decoder on the window's thread: one received-data event
// as the buffer fills with bytes that hold no answer, the decoder alone on
// such buffers (also beyond the receive buffer's cap), and one whole read
// exchange on the virtual clock.
#include <benchmark/benchmark.h>

#include <random>

#include "bench/ReceiveEventLoop.h"
#include "engine/Transaction.h"
#include "protocols/modbus/ModbusDecoder.h"
#include "protocols/modbus/ModbusFrame.h"
#include "tests/support/StationFixture.h"
#include "protocols/modbus/ModbusControls.h"

using namespace velmora;
using velmora::test::ScriptedReply;
using velmora::test::Station;

namespace {

const Bytes kRead{0x01, 0x03, 0x00, 0x00, 0x00, 0x02};

// Bytes no answer starts with (the slave byte is never 00H, 01H or the
// page's address), with the request's echo in the middle so that the echo
// search and its removal run over the whole buffer.
Bytes noise(std::size_t n, const Bytes& echo) {
  std::mt19937 rng(42);
  Bytes out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(0x10 + rng() % 0xE0);
  if (n > echo.size() * 2) std::copy(echo.begin(), echo.end(), out.begin() + static_cast<std::ptrdiff_t>(n / 2));
  return out;
}

void prepare(Station& st, std::size_t buffered) {
  TFrmMain& f = st.f();
  f.state.ActiveProtocol = f.pageEntry<ModbusControls>().protocol;
  f.state.SentFrame = modbusFrame(kRead, CrcOrder::LowFirst);
  f.state.RecvBuf = noise(buffered, f.state.SentFrame);
}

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
  for (auto _ : state) DecodeModbusAnswer(st.f());
  if (st.f().state.AnswerOk) state.SkipWithError("noise accepted");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_DecoderOnNoise)->Arg(100)->Arg(1000)->Arg(10000);

// A long reading answer (function 04H, 30H data bytes) still arriving: each
// event copies the buffer and finds it incomplete.
void BM_DecoderOnIncompleteAnswer(benchmark::State& state) {
  Station st;
  prepare(st, 0);
  TFrmMain& f = st.f();
  f.state.RecvBuf = {0x01, 0x04, 0x30};
  f.state.RecvBuf.resize(static_cast<std::size_t>(state.range(0)) < 52 ? static_cast<std::size_t>(state.range(0)) : 52, 0);
  for (auto _ : state) DecodeModbusAnswer(f);
  if (f.state.AnswerOk) state.SkipWithError("incomplete answer accepted");
}
BENCHMARK(BM_DecoderOnIncompleteAnswer)->Arg(20)->Arg(52);

// Request written, nine-byte value answer in three pieces, accepted and
// shown; the settle time and the answer delay pass on the virtual clock.
void BM_ReadExchange(benchmark::State& state) {
  Station st;
  TFrmMain& f = st.f();
  f.state.ActiveProtocol = f.pageEntry<ModbusControls>().protocol;
  f.DelayTimer1.setInterval(1000);
  st.port.setConnected(true);
  const Bytes answer = modbusFrame({0x01, 0x03, 0x04, 0x00, 0x00, 0x50, 0x04}, CrcOrder::LowFirst);
  st.port.responder = [&](const Bytes&) { return std::vector<ScriptedReply>{ScriptedReply(answer, 30, 3)}; };
  for (auto _ : state) {
    SendModbusFrame(f, kRead);
    if (!f.state.AnswerOk) state.SkipWithError("answer not accepted");
  }
}
BENCHMARK(BM_ReadExchange);

}  // namespace
