// The frame view's and the line trace's cost to the window's thread, per
// frame, with the view shown on "通讯监视" over a log already holding
// 100,000 frames and the trace written to a file: the engine's note of the
// frame (the log, the trace line once the outcome is known), the view's
// batch of new rows and the repaint that follows, as thread CPU time. And
// the view's repaint after a jump to a random place in the 100,000 rows.
//
//   QT_QPA_PLATFORM=offscreen build/bin/bench_frames
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <random>
#include <vector>

#include "bench/Clocks.h"
#include "station/FrameTrace.h"
#include "tests/support/StationFixture.h"
#include "ui/FrameTableModel.h"
#include "ui/FrameView.h"
#include "ui/MainWindow.h"

using namespace velmora;
using velmora::bench::threadCpuUs;

namespace {

constexpr int kFull = 100000;

const Bytes kRequest{0xFE, 0xFE, 0xFE, 0x68, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x68, 0x01, 0x02, 0x43, 0xC3, 0xDA, 0x16};
const Bytes kAnswer{0x68, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x68, 0x81, 0x06,
                    0x43, 0xC3, 0x69, 0x84, 0x7B, 0x53, 0x19, 0x16};

struct ShownFrameView {
  ShownFrameView() {
    station.show();
    window = std::make_unique<MainWindow>(station.f());
    for (int i = 0; i < window->findChild<QTabWidget*>(QStringLiteral("pclPage"))->count(); ++i) {
      if (station.f().page(i) == &station.f().tsTeleMemo) station.f().selectPageByOperator(i);
    }
    window->findChild<QTabWidget*>(QStringLiteral("pclPage"))->setCurrentWidget(
        window->monitorTabs()->parentWidget());
    window->monitorTabs()->setCurrentWidget(window->frameView());
    window->show();
    protocol = station.f().leadPage()->protocol;
    for (unsigned e = 1; e <= kFull / 2; ++e) exchange(e);
    window->frameView()->model().takePending();
    QCoreApplication::processEvents();
    tracePath = (std::filesystem::temp_directory_path() / "bench_frames_trace.txt").string();
    std::filesystem::remove(tracePath);
    trace = std::make_unique<FrameTrace>(station.f(), [this](const LocalDateTime&) { return tracePath; });
  }
  ~ShownFrameView() {
    trace.reset();
    std::filesystem::remove(tracePath);
  }
  // One exchange: the request, its answer in two pieces, the outcome; what
  // the engine hands the log for it.
  void exchange(unsigned serial) {
    FrameLog& log = station.f().frames;
    const long long ms = serial * 300LL;
    log.written(LocalDateTime{2027, 1, 4, 0, 0, 0, 0}, ms, protocol, serial, kRequest);
    log.received(LocalDateTime{2027, 1, 4, 0, 0, 0, 90}, ms + 90, protocol, serial,
                 Bytes(kAnswer.begin(), kAnswer.begin() + 9));
    log.received(LocalDateTime{2027, 1, 4, 0, 0, 0, 95}, ms + 95, protocol, serial,
                 Bytes(kAnswer.begin() + 9, kAnswer.end()));
    log.exchangeEnded(serial, ExchangeVerdict::Answered);
  }
  test::Station station;
  std::unique_ptr<MainWindow> window;
  std::unique_ptr<FrameTrace> trace;
  std::string tracePath;
  int protocol = 0;
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Per batch of the view (its timer's 50 ms) holding state.range(0)
// exchanges of two frames each: the log and the trace at each event, then
// the view's batch and the repaint that follows. One exchange a batch is the
// usual line (an exchange takes at least the 50 ms settle time) and the
// worst case: a repaint for every two frames.
void BM_FramesPerExchangeViewShownTraceOn(benchmark::State& state) {
  ShownFrameView shown;
  unsigned serial = kFull / 2;
  const int perBatch = static_cast<int>(state.range(0));
  std::vector<double> engine, view;
  for (auto _ : state) {
    const double c0 = threadCpuUs();
    for (int i = 0; i < perBatch; ++i) shown.exchange(++serial);
    const double c1 = threadCpuUs();
    shown.window->frameView()->model().takePending();
    shown.window->frameView()->table().scrollToBottom();
    shown.window->frameView()->table().viewport()->repaint();
    const double c2 = threadCpuUs();
    engine.push_back(c1 - c0);
    view.push_back(c2 - c1);
  }
  const double frames = 2.0 * perBatch;
  state.counters["log_and_trace_us_per_frame"] = median(engine) / frames;
  state.counters["view_us_per_frame"] = median(view) / frames;
  std::vector<double> total(engine.size());
  for (std::size_t i = 0; i < engine.size(); ++i) total[i] = (engine[i] + view[i]) / frames;
  std::sort(total.begin(), total.end());
  state.counters["total_us_per_frame_median"] = total[total.size() / 2];
  state.counters["total_us_per_frame_p99"] = total[total.size() * 99 / 100];
  state.counters["rows"] = shown.window->frameView()->model().rowCount();
}
BENCHMARK(BM_FramesPerExchangeViewShownTraceOn)->Arg(1)->Arg(4)->Iterations(1001)->Unit(benchmark::kMicrosecond);

// The same without the view (the monitor not shown, or velmora-cli): what
// the log and the trace alone cost.
void BM_FramesPerExchangeTraceOnly(benchmark::State& state) {
  test::Station station;
  station.show();
  const std::string path = (std::filesystem::temp_directory_path() / "bench_frames_trace_only.txt").string();
  std::filesystem::remove(path);
  std::vector<double> cpu;
  {
    FrameTrace trace(station.f(), [&path](const LocalDateTime&) { return path; });
    FrameLog& log = station.f().frames;
    const int protocol = station.f().leadPage()->protocol;
    unsigned serial = 0;
    for (auto _ : state) {
      const double c0 = threadCpuUs();
      ++serial;
      log.written(LocalDateTime{}, serial * 300LL, protocol, serial, kRequest);
      log.received(LocalDateTime{}, serial * 300LL + 90, protocol, serial, kAnswer);
      log.exchangeEnded(serial, ExchangeVerdict::Answered);
      cpu.push_back((threadCpuUs() - c0) / 2);
    }
  }
  std::filesystem::remove(path);
  state.counters["us_per_frame_median"] = median(cpu);
}
BENCHMARK(BM_FramesPerExchangeTraceOnly)->Iterations(200001)->Unit(benchmark::kMicrosecond);

// A jump to a random place in the 100,000 rows and the repaint: the view
// draws the rows it shows only.
void BM_FrameViewJumpAndRepaintAt100k(benchmark::State& state) {
  ShownFrameView shown;
  QTableView& table = shown.window->frameView()->table();
  std::mt19937 random(7);
  std::vector<double> cpu;
  for (auto _ : state) {
    const double c0 = threadCpuUs();
    table.verticalScrollBar()->setValue(static_cast<int>(random() % static_cast<unsigned>(kFull)));
    table.viewport()->repaint();
    cpu.push_back(threadCpuUs() - c0);
  }
  state.counters["cpu_median_us"] = median(cpu);
  std::sort(cpu.begin(), cpu.end());
  state.counters["cpu_worst_us"] = cpu.back();
  state.counters["rows"] = shown.window->frameView()->model().rowCount();
}
BENCHMARK(BM_FrameViewJumpAndRepaintAt100k)->Iterations(201)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
