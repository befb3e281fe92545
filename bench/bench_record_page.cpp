// The record page's cost to the window's thread while it shows a day of
// 100,000 records, as thread CPU time of that thread:
//
//   at a rate     records told by a timer every 50, 200 or 1000 ms, the
//                 window's event loop running as in the station: the
//                 outcome's listener, the page's news, its batch of rows
//                 and totals and the repaints the event loop makes, all
//                 the thread did from the first record to the last one
//                 shown, per record; beside it the same time with no
//                 record, the thread's floor
//   one record    one record taken and shown at once (what a record alone
//                 in its batch costs), in its parts: the listener, the
//                 news (the row on top, the totals), the repaint
//   repaint only  the shown page repainted with nothing changed
//   read again    the old way: the table read and the day counted again on
//                 the window's thread for each record
//
// The writer's commit and the page's reading happen on their own threads.
//
//   QT_QPA_PLATFORM=offscreen build/bin/bench_record_page
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDateEdit>
#include <QEventLoop>
#include <QTimer>
#include <QLabel>
#include <QTableView>
#include <QTabWidget>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "bench/Clocks.h"
#include "bench/SampleStats.h"
#include "model/ExchangeOutcome.h"
#include "record/ProductionRecord.h"
#include "record/RecordDatabase.h"
#include "record/RecordFileReader.h"
#include "tests/store/TempFolder.h"
#include "tests/support/StationFixture.h"
#include "ui/Binder.h"
#include "ui/MainWindow.h"
#include "ui/RecordPage.h"
#include "ui/RecordTableModel.h"

using namespace velmora;
using velmora::bench::threadCpuUs;
using velmora::bench::wallUs;

namespace {

constexpr int kDay = 100000;

// A day of a line: 25 meters a pass on the lead page, one in 20 timed out,
// values and bytes of a usual length.
void fillDay(const std::string& path, int protocol, const std::string& page) {
  RecordDatabase db(path);
  std::vector<RecordEntry> batch;
  for (int i = 0; i < kDay; ++i) {
    RecordEntry e;
    const bool ok = i % 20 != 0;
    e.localTime = "2026-12-20 08:00:00";
    e.timeUtc = "2026-12-20T00:00:00Z";
    e.stationId = "bench";
    e.protocol = protocol;
    e.page = page;
    e.command = "benchCommand";
    e.automatic = true;
    e.listEntry = i % 25 + 1;
    e.addressSent = std::to_string(10000000 + i % 2500);
    e.addressAnswered = ok ? e.addressSent : "";
    e.outcome = ok ? "answered" : "timeout";
    e.values = {{"benchStatus", "读表成功"}, {"benchValue", "123.45"}};  // two shown values
    e.request = Bytes(20, 0x42);
    if (ok) e.answer = Bytes(60, 0x53);
    e.durationMs = 230;
    batch.push_back(std::move(e));
  }
  db.append(batch);
}

struct ShownRecordPage {
  ShownRecordPage() {
    station.show();
    const ProtocolPage& lead = *station.f().leadPage();
    fillDay(folder / "velmora-record.sqlite", lead.protocol, lead.page->name());
    ProductionRecord::Options o;
    o.path = folder / "velmora-record.sqlite";
    o.stationId = "bench";
    o.utcOffset = [](const LocalDateTime&) { return 480; };
    record = std::make_unique<ProductionRecord>(station.f(), o);
    window = std::make_unique<MainWindow>(station.f(), record.get());
    window->resize(834, 571);
    window->show();
    page = window->recordPage();
    auto* tabs = window->findChild<QTabWidget*>(QStringLiteral("pclPage"));
    tabs->setCurrentWidget(page);
    page->fromDate().setDate(QDate(2026, 12, 20));
    page->toDate().setDate(QDate(2026, 12, 20));
    page->reload();
    page->settle();
    QCoreApplication::processEvents();
  }
  ExchangeOutcome outcome(int i) {
    ExchangeOutcome o;
    o.protocol = station.f().leadPage()->protocol;
    o.verdict = i % 20 == 0 ? ExchangeVerdict::TimedOut : ExchangeVerdict::Answered;
    o.command = "benchCommand";
    o.automatic = true;
    o.listEntry = i % 25 + 1;
    o.addressSent = std::to_string(10000000 + i % 2500);
    o.addressAnswered = o.verdict == ExchangeVerdict::Answered ? o.addressSent : "";
    // The bytes name the meter, as a request's address does.
    o.request = Bytes(20, 0x42);
    o.request[8] = static_cast<std::uint8_t>(i);
    o.request[9] = static_cast<std::uint8_t>(i >> 8);
    if (o.verdict == ExchangeVerdict::Answered) {
      o.answer = Bytes(60, 0x53);
      o.answer[8] = o.request[8];
      o.answer[9] = o.request[9];
    }
    o.sentAt = {2026, 12, 20, 9 + i / 3600 % 10, i / 60 % 60, i % 60};
    o.durationMs = 230;
    return o;
  }
  velmora::test::TempFolder folder;
  velmora::test::Station station;
  std::unique_ptr<ProductionRecord> record;
  std::unique_ptr<MainWindow> window;
  RecordPage* page = nullptr;
};

void report(benchmark::State& state, std::vector<double> cpu, std::vector<double> wall) {
  std::sort(cpu.begin(), cpu.end());
  std::sort(wall.begin(), wall.end());
  state.counters["cpu_median_us"] = cpu[cpu.size() / 2];
  state.counters["cpu_p99_us"] = cpu[cpu.size() * 99 / 100];
  state.counters["cpu_worst_us"] = cpu.back();
  state.counters["wall_median_us"] = wall[wall.size() / 2];
  state.counters["wall_worst_us"] = wall.back();
  state.counters["over_1ms"] = static_cast<double>(std::count_if(cpu.begin(), cpu.end(), [](double us) { return us > 1000; }));
}

// The window's thread per new record, each one taken and shown at once,
// the record tab shown on a day of 100,000 records: the listener, the
// page's news and the repaint.
void BM_RecordTabPerNewRecord(benchmark::State& state) {
  ShownRecordPage shown;
  TFrmMain& f = shown.station.f();
  const int rowsBefore = shown.page->model().rowCount();
  std::vector<double> cpu, wall, listenerCpu, newsCpu, paintCpu;
  int i = 0;
  for (auto _ : state) {
    const ExchangeOutcome o = shown.outcome(i++);
    double c0 = threadCpuUs(), w0 = wallUs();
    for (auto& listener : f.outcomeListeners) listener(o);
    double c = threadCpuUs() - c0, w = wallUs() - w0;
    state.PauseTiming();
    shown.page->waitForReader();  // the writer's and the reader's threads
    state.ResumeTiming();
    c0 = threadCpuUs();
    w0 = wallUs();
    shown.page->takeNews();
    const double news = threadCpuUs() - c0;
    // The table's layout (a timer of no time), then the repaint of the table and the totals.
    for (int k = 0; k < 3; ++k) QCoreApplication::processEvents();
    newsCpu.push_back(news);
    paintCpu.push_back(threadCpuUs() - c0 - news);
    listenerCpu.push_back(c);
    c += threadCpuUs() - c0;
    w += wallUs() - w0;
    cpu.push_back(c);
    wall.push_back(w);
  }
  report(state, cpu, wall);
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  state.counters["listener_us"] = median(listenerCpu);
  state.counters["news_us"] = median(newsCpu);
  state.counters["paint_us"] = median(paintCpu);
  state.counters["rows_added"] = shown.page->model().rowCount() - rowsBefore;
  // Rows moved instead of painted, and totals' items laid out again: one a record.
  state.counters["rows_moved"] = shown.page->table().movedLayouts();
  state.counters["totals_items_laid"] = shown.page->totals().layouts();
}
BENCHMARK(BM_RecordTabPerNewRecord)->Iterations(501)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Records told at a rate by a timer of the window's thread, the event loop
// running: everything the window's thread does, per record, from the first
// record to the last one shown; then as long with no record (the floor).
void BM_RecordTabAtRate(benchmark::State& state) {
  const int everyMs = static_cast<int>(state.range(0));
  const int records = static_cast<int>(state.range(1));
  ShownRecordPage shown;
  TFrmMain& f = shown.station.f();
  const int rowsBefore = shown.page->model().rowCount();
  double cpu = 0, wall = 0, idle = 0;
  for (auto _ : state) {
    int told = 0;
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(everyMs);
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
      const ExchangeOutcome o = shown.outcome(told);
      for (auto& listener : f.outcomeListeners) listener(o);
      if (++told == records) {
        tick.stop();
        // The last one shown: its batch's time and a little more.
        QTimer::singleShot(everyMs + 400, &loop, &QEventLoop::quit);
      }
    });
    const double c0 = threadCpuUs(), w0 = wallUs();
    tick.start();
    loop.exec();
    cpu = threadCpuUs() - c0;
    wall = wallUs() - w0;
    // As long again with nothing told.
    QEventLoop quiet;
    QTimer::singleShot(static_cast<int>(wall / 1000), &quiet, &QEventLoop::quit);
    const double i0 = threadCpuUs();
    quiet.exec();
    idle = threadCpuUs() - i0;
  }
  state.counters["records"] = records;
  state.counters["rows_added"] = shown.page->model().rowCount() - rowsBefore;
  state.counters["cpu_us_per_record"] = cpu / records;
  state.counters["idle_cpu_us_per_record_time"] = idle / records;
  state.counters["wall_s"] = wall / 1e6;
}
BENCHMARK(BM_RecordTabAtRate)
    ->Args({50, 200})
    ->Args({200, 60})
    ->Args({1000, 30})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The floor: the shown page repainted with nothing changed.
void BM_RecordTabRepaintOnly(benchmark::State& state) {
  ShownRecordPage shown;
  std::vector<double> cpu, wall, table, label;
  for (auto _ : state) {
    double c0 = threadCpuUs(), w0 = wallUs();
    shown.page->update();
    shown.page->table().viewport()->update();
    QCoreApplication::processEvents();
    cpu.push_back(threadCpuUs() - c0);
    wall.push_back(wallUs() - w0);
    c0 = threadCpuUs();
    shown.page->table().viewport()->update();
    QCoreApplication::processEvents();
    table.push_back(threadCpuUs() - c0);
    c0 = threadCpuUs();
    shown.page->totals().update();
    QCoreApplication::processEvents();
    label.push_back(threadCpuUs() - c0);
  }
  report(state, cpu, wall);
  std::sort(table.begin(), table.end());
  std::sort(label.begin(), label.end());
  state.counters["table_us"] = table[table.size() / 2];
  state.counters["totals_us"] = label[label.size() / 2];
}
BENCHMARK(BM_RecordTabRepaintOnly)->Iterations(201)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same record read the old way: the table read again and the day's
// totals counted again on the window's thread.
void BM_RecordTabReadAgainPerRecord(benchmark::State& state) {
  ShownRecordPage shown;
  std::unique_ptr<RecordDatabase> reader = shown.record->openReader();
  RecordFileReader tableReader(shown.record->path());
  RecordTableModel model;
  RecordFilter day;
  day.fromDay = day.toDay = "2026-12-20";
  std::vector<double> cpu, wall;
  for (auto _ : state) {
    const double c0 = threadCpuUs(), w0 = wallUs();
    model.reload(&tableReader, day);
    benchmark::DoNotOptimize(reader->totals(day));
    cpu.push_back(threadCpuUs() - c0);
    wall.push_back(wallUs() - w0);
  }
  report(state, cpu, wall);
}
BENCHMARK(BM_RecordTabReadAgainPerRecord)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
