// The station's own cost per exchange: from the received-data event that
// completes an answer to the return of the send routine. (a) on the virtual
// loop with the scripted port, (b) through the Qt serial adapter and the Qt
// loop, with a thread answering on the master side of a pty.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <thread>

#include "model/FrmMain.h"
#include "station/Station.h"
#include "protocols/frm01/Frm01Frame.h"
#include "engine/DecoderContract.h"
#include "engine/Transaction.h"
#include "tests/support/Doubles.h"
#include "tests/support/StationFixture.h"
#include "ui/adapters/QtEventLoop.h"
#include "ui/adapters/QtSerialPortAdapter.h"
#include "protocols/frm01/Frm01Controls.h"

using namespace velmora;
using Steady = std::chrono::steady_clock;

namespace {

const Bytes kRequest = {0xDD, 0x12, 0x34, 0x00, 0x00, 0x00, 0x00, 0xDD, 0x12, 0x34, 0x00, 0x00, 0x00, 0x00};
const Bytes kAnswer = {0xDD, 0x12, 0x34, 0x00, 0x01, 0x23, 0x45, 0x5A};

void installExactAnswerDecoder(TFrmMain& f) {
  test::setDecoder(f, f.pageEntry<Frm01Controls>().protocol, [](TFrmMain& frm) {
    const Bytes work = decoderWorkCopy(frm.state);
    if (findBytes(work, kAnswer) == npos) return;
    acceptAnswer(frm, kAnswer, false);
    frm.state.RecvBuf.clear();
  });
}

// Stamps every received-data event; the last one before the routine
// returns is the one that completed the answer.
void stampReceives(SerialPort& port, Steady::time_point& lastRx) {
  auto handler = port.onRxChar;
  port.onRxChar = [handler, &lastRx](int count) {
    lastRx = Steady::now();
    handler(count);
  };
}

void prepare(TFrmMain& f) {
  f.ckOpenCloseCommportWhenRead.setChecked(false);
  f.selectPageByOperator(f.pageEntry<Frm01Controls>().tab);
  installExactAnswerDecoder(f);
}

void BM_ExchangeVirtualLoop(benchmark::State& state) {
  test::Station st;
  st.show();
  prepare(st.f());
  // The answer comes after the settle time, so its event ends the wait.
  st.port.responder = [](const Bytes&) {
    test::ScriptedReply reply;
    reply.bytes = kAnswer;
    reply.delayMs = 60;
    return std::vector<test::ScriptedReply>{reply};
  };
  Steady::time_point lastRx;
  stampReceives(st.port, lastRx);
  for (auto _ : state) {
    SendFrm01Frame(st.f(), kRequest);
    const auto end = Steady::now();
    if (!st.f().state.AnswerOk) {
      state.SkipWithError("answer not accepted");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(end - lastRx).count());
  }
}
BENCHMARK(BM_ExchangeVirtualLoop)->UseManualTime()->Unit(benchmark::kMicrosecond);

// A meter on the master side of a pty: answers each request 2 ms after it
// arrived, after the station's (shortened) settle time.
class PtyMeterThread {
 public:
  PtyMeterThread() {
    termios raw{};
    cfmakeraw(&raw);
    char name[256] = {};
    if (openpty(&master_, &slave_, name, &raw, nullptr) != 0) return;
    path_ = name;
    thread_ = std::thread([this] { run(); });
  }
  ~PtyMeterThread() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
  }
  const std::string& path() const { return path_; }

 private:
  void run() {
    Bytes got;
    std::uint8_t buf[256];
    while (!stop_) {
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const ssize_t n = ::read(master_, buf, sizeof buf);
      if (n <= 0) continue;
      got.insert(got.end(), buf, buf + n);
      if (got.size() < kRequest.size()) continue;
      got.clear();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      if (::write(master_, kAnswer.data(), kAnswer.size()) < 0) return;
    }
  }
  int master_ = -1, slave_ = -1;
  std::string path_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

void BM_ExchangeQtPty(benchmark::State& state) {
  PtyMeterThread meter;
  if (meter.path().empty()) {
    state.SkipWithError("openpty failed");
    return;
  }
  QtSerialPortAdapter port;
  QtEventLoop loop;
  test::RecordingDialogs dialogs;
  test::FixedClock clock;
  test::MemoryFileSystem files;
  test::MemoryIniFactory ini;
  test::MemoryRegistry registry;
  Platform platform{port, loop, dialogs, clock, files, ini, registry, "/station/", "/station/velmora.ini"};
  auto station = makeStation(platform);
  TFrmMain& f = *station;
  f.beforeFirstOpen = [&] {
    f.cbCommPort.clearItems();
    f.cbCommPort.setItems({meter.path()});
    f.cbCommPort.setItemIndex(0);
  };
  f.FormShow();
  prepare(f);
  f.DelaySend.setInterval(1);
  Steady::time_point lastRx;
  stampReceives(port, lastRx);
  for (auto _ : state) {
    SendFrm01Frame(f, kRequest);
    const auto end = Steady::now();
    if (!f.state.AnswerOk) {
      state.SkipWithError("answer not accepted");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(end - lastRx).count());
  }
  f.FormClose();
}
BENCHMARK(BM_ExchangeQtPty)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
