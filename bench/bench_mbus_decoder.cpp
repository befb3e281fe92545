// Cost of the M-Bus decoder on the window's thread: one received-data event
// as the buffer fills with bytes that hold no answer, the locator and the
// application-layer decoder on a real meter's telegram, and one whole read
// exchange on the virtual clock.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>

#include "bench/ReceiveEventLoop.h"
#include "engine/Transaction.h"
#include "protocols/mbus/MbusControls.h"
#include "protocols/mbus/MbusDecoder.h"
#include "protocols/mbus/MbusFrame.h"
#include "protocols/mbus/MbusPage.h"
#include "station/Station.h"
#include "tests/support/Hex.h"
#include "tests/support/StationFixture.h"

using namespace velmora;
using velmora::test::ScriptedReply;

namespace {

// libmbus test-frames/EFE_Engelmann-WaterStar.hex: 87 bytes, 12 records.
const Bytes kWaterStar = velmora::test::hexBytes(
    "68 51 51 68 08 0B 72 54 02 99 04 C5 14 00 06 0C 27 00 00 04 78 2E 25 4C 00 04 6D 0A 0C CD 13 04 13 4C 01 00 "
    "00 44 13 4B 01 00 00 84 01 13 4C 01 00 00 42 6C BF 1C 02 6C DF 1C 04 3B 00 00 00 00 14 3B 16 08 00 00 02 23 "
    "A7 04 01 FD 17 00 04 90 28 08 00 00 00 3F 16");

struct MbusBenchStation {
  velmora::test::StationParts parts;
  std::unique_ptr<TFrmMain> frm = makeStation(parts.platform, [](TFrmMain& w) {
    registerProtocolPages(w);
    if (!w.find("tsMBUS")) w.addPage(mbusPage(w));
  });
  MbusBenchStation() {
    frm->state.ActiveProtocol = frm->pageEntry<MbusControls>().protocol;
    frm->DelayTimer1.setInterval(1000);
    parts.port.setConnected(true);
  }
};

// Bytes no answer starts with (no 68H, no E5H), with the request's echo in
// the middle so that the echo search and its removal run over the buffer.
Bytes noise(std::size_t n, const Bytes& echo) {
  std::mt19937 rng(42);
  Bytes out(n);
  for (std::size_t i = 0; i < n; ++i) {
    std::uint8_t b = static_cast<std::uint8_t>(rng());
    if (b == 0x68 || b == 0xE5) b = 0x13;
    out[i] = b;
  }
  if (n > echo.size() * 2) std::copy(echo.begin(), echo.end(), out.begin() + static_cast<std::ptrdiff_t>(n / 2));
  return out;
}

void BM_ReceiveEventOnNoise(benchmark::State& state) {
  MbusBenchStation st;
  TFrmMain& f = *st.frm;
  mbusControls(f).expect = MbusExpect::UserData;
  f.state.SentFrame = mbusReqUd2(1, true);
  f.state.RecvBuf = noise(static_cast<std::size_t>(state.range(0)), f.state.SentFrame);
  bench::awaitAnswer(f);
  // The locator consumes noise: each iteration starts from the same buffer.
  const Bytes kept = f.state.RecvBuf;
  for (auto _ : state) {
    f.state.RecvBuf = kept;
    KorvRS232RxChar(f, 0);
  }
  if (f.state.AnswerOk) state.SkipWithError("noise accepted");
}
BENCHMARK(BM_ReceiveEventOnNoise)->Arg(100)->Arg(1000)->Arg(4000);

void BM_LocateRealTelegram(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(locateMbusAnswer(kWaterStar, MbusExpect::UserData, std::uint8_t{11}));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kWaterStar.size()));
}
BENCHMARK(BM_LocateRealTelegram);

void BM_DecodeRealTelegram(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(decodeMbusLongFrame(kWaterStar));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kWaterStar.size()));
}
BENCHMARK(BM_DecodeRealTelegram);

// REQ_UD2 written, the 87-byte telegram in three pieces, accepted, decoded
// and shown in the table; the settle time and the answer delay pass on the
// virtual clock.
void BM_ReadExchange(benchmark::State& state) {
  MbusBenchStation st;
  TFrmMain& f = *st.frm;
  st.parts.port.responder = [](const Bytes&) { return std::vector<ScriptedReply>{ScriptedReply(kWaterStar, 30, 3)}; };
  for (auto _ : state) {
    if (!mbusExchange(f, mbusReqUd2(11, true), MbusExpect::UserData, std::uint8_t{11})) {
      state.SkipWithError("answer not accepted");
    }
  }
}
BENCHMARK(BM_ReadExchange);

}  // namespace
