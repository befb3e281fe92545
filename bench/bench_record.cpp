// The production record's cost to the exchange loop: what the window's
// thread spends on one outcome (the record made from the page and put in
// the writer's queue), while the writer thread commits at an exchange's
// pace; and the file's size per 100,000 records. The vehicle is the lead
// page, whichever page the table registers first.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/SampleStats.h"
#ifdef __linux__
#include "bench/ThreadSwitches.h"
#endif
#include "model/ExchangeOutcome.h"
#include "record/ProductionRecord.h"
#include "record/RecordDatabase.h"
#include "record/RecordWriter.h"
#include "tests/store/TempFolder.h"
#include "tests/support/StationFixture.h"

using namespace velmora;

namespace {

// The page whose answers the record keeps here.
const ProtocolPage& leadPage(const TFrmMain& f) {
  const ProtocolPage* page = f.leadPage();
  if (!page) throw std::logic_error("the station registers no page");
  return *page;
}

// The page table names no command of a page: the record keeps a command
// name of a button's usual length.
ExchangeOutcome leadPageOutcome(const TFrmMain& f, int i) {
  ExchangeOutcome o;
  o.protocol = leadPage(f).protocol;
  o.verdict = i % 20 == 0 ? ExchangeVerdict::TimedOut : ExchangeVerdict::Answered;
  o.command = "benchCommand";
  o.automatic = true;
  o.listEntry = i % 25 + 1;
  o.addressSent = std::to_string(10000000 + i % 25);
  o.addressAnswered = o.verdict == ExchangeVerdict::Answered ? o.addressSent : "";
  o.request = Bytes(20, 0x42);
  if (o.verdict == ExchangeVerdict::Answered) o.answer = Bytes(60, 0x53);
  o.sentAt = {2026, 12, 20, 9, 30, i % 60};
  o.durationMs = 230;
  return o;
}

// The page shows a reading and a status for the record to keep with an
// answer: its first two recorded values.
void showValues(TFrmMain& f) {
  const char* shown[] = {"123.45", "阀开"};
  const auto& values = leadPage(f).recordedValues;
  for (std::size_t i = 0; i < std::size(shown) && i < values.size(); ++i) {
    Control& c = *values[i];
    if (c.kind() == ControlKind::Label) {
      c.setCaption(shown[i]);
    } else {
      c.setText(shown[i]);
    }
  }
}

// The record's options for a benchmark station; path is the file it opens.
ProductionRecord::Options benchOptions(const std::string& path) {
  ProductionRecord::Options options;
  options.path = path;
  options.stationId = "bench";
  options.utcOffset = [](const LocalDateTime&) { return 480; };
  return options;
}

// Per exchange on the window's thread: the listener's whole call. The
// writer commits each record (fsync included) on its own thread; the
// exchanges are paced at 2 ms, far faster than a line (50 ms settle time
// alone), so the queue and the disk are busier than in use.
void BM_RecordCostPerExchange(benchmark::State& state) {
  velmora::test::TempFolder folder;
  velmora::test::Station station;
  TFrmMain& f = station.f();
  station.show();
  ProductionRecord record(f, benchOptions(folder / "velmora-record.sqlite"));
  showValues(f);
  std::vector<double> micros;
  int i = 0;
  for (auto _ : state) {
    const ExchangeOutcome o = leadPageOutcome(f, i++);
    const auto start = std::chrono::steady_clock::now();
    for (auto& listener : f.outcomeListeners) listener(o);
    const auto end = std::chrono::steady_clock::now();
    micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    state.PauseTiming();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    state.ResumeTiming();
  }
  record.flush();
  const auto s = bench::stats(micros);
  std::sort(micros.begin(), micros.end());
  state.counters["p99_us"] = micros[micros.size() * 99 / 100];
  state.counters["over_1ms"] = static_cast<double>(std::count_if(micros.begin(), micros.end(), [](double us) { return us > 1000; }));
  state.counters["median_us"] = s.median;
  state.counters["worst_us"] = s.max;
  state.counters["lost"] = static_cast<double>(record.writer()->lost());
}
BENCHMARK(BM_RecordCostPerExchange)->Iterations(2001)->Unit(benchmark::kMicrosecond);

#ifdef __linux__
// The writer thread through an automatic pass and after it: records 50 ms
// apart (the settle time alone, the fastest a line goes), then 3 s without
// one. Counts the wake-ups of the record's threads (the writer and the
// thread that syncs its commits to the disk, whose every wait for the disk
// counts too) in each part from /proc, the writer's also alone, and
// each record's lag from its push to the commit that holds it (the most a
// kill could lose is what lags).
void BM_RecordWriterThroughAPassAndIdle(benchmark::State& state) {
  const int records = static_cast<int>(state.range(0));
  for (auto _ : state) {
    velmora::test::TempFolder folder;
    velmora::test::Station station;
    TFrmMain& f = station.f();
    station.show();
    const std::set<long> before = bench::threadIds();
    ProductionRecord record(f, benchOptions(folder / "velmora-record.sqlite"));
    std::set<long> recordThreads, writerThread;
    for (const long id : bench::threadIds()) {
      if (before.count(id)) continue;
      recordThreads.insert(id);
      if (bench::threadName(id) == "velmora-record") writerThread.insert(id);
    }
    showValues(f);
    using Clock = std::chrono::steady_clock;
    std::mutex m;
    std::vector<std::pair<Clock::time_point, std::int64_t>> commits;
    record.writer()->onCommitted([&] {
      std::lock_guard lock(m);
      commits.emplace_back(Clock::now(), record.writer()->lastSeq());
    });
    std::vector<Clock::time_point> pushed;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const long atStart = bench::contextSwitches(recordThreads), writerAtStart = bench::contextSwitches(writerThread);
    const auto passStart = Clock::now();
    for (int i = 0; i < records; ++i) {
      const ExchangeOutcome o = leadPageOutcome(f, i);
      pushed.push_back(Clock::now());
      for (auto& listener : f.outcomeListeners) listener(o);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    record.flush();
    const double passS = std::chrono::duration<double>(Clock::now() - passStart).count();
    const long atPassEnd = bench::contextSwitches(recordThreads), writerAtPassEnd = bench::contextSwitches(writerThread);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const long atIdleEnd = bench::contextSwitches(recordThreads);
    record.writer()->onCommitted({});
    std::vector<double> lagMs;
    std::size_t c = 0;
    for (std::size_t i = 0; i < pushed.size(); ++i) {
      while (c < commits.size() && commits[c].second < static_cast<std::int64_t>(i + 1)) ++c;
      if (c == commits.size()) break;
      lagMs.push_back(std::chrono::duration<double, std::milli>(commits[c].first - pushed[i]).count());
    }
    const auto lag = bench::stats(lagMs);
    std::sort(lagMs.begin(), lagMs.end());
    state.counters["pass_wakeups_per_s"] = static_cast<double>(atPassEnd - atStart) / passS;
    state.counters["wakeups_per_record"] = static_cast<double>(atPassEnd - atStart) / records;
    // The writer alone (its thread named so), without the syncer's waits for the disk.
    state.counters["writer_per_record"] = static_cast<double>(writerAtPassEnd - writerAtStart) / records;
    state.counters["idle_wakeups_per_s"] = static_cast<double>(atIdleEnd - atPassEnd) / 3.0;
    state.counters["lag_median_ms"] = lag.median;
    state.counters["lag_p99_ms"] = lagMs.empty() ? 0 : lagMs[lagMs.size() * 99 / 100];
    state.counters["lag_max_ms"] = lag.max;
    state.counters["lost"] = static_cast<double>(record.writer()->lost());
    state.counters["threads"] = static_cast<double>(recordThreads.size());
  }
}
BENCHMARK(BM_RecordWriterThroughAPassAndIdle)->Arg(200)->Iterations(1)->Unit(benchmark::kMillisecond);
#endif

// The same pacing and timing around a listener that does nothing: what the
// machine itself adds (a thread put aside by the scheduler) to the worst case.
void BM_ControlEmptyListener(benchmark::State& state) {
  std::vector<double> micros;
  volatile int sink = 0;
  std::function<void(int)> listener = [&sink](int i) { sink = i; };
  int i = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    listener(i++);
    const auto end = std::chrono::steady_clock::now();
    micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    state.PauseTiming();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    state.ResumeTiming();
  }
  const auto s = bench::stats(micros);
  state.counters["median_us"] = s.median;
  state.counters["worst_us"] = s.max;
  state.counters["over_1ms"] = static_cast<double>(std::count_if(micros.begin(), micros.end(), [](double us) { return us > 1000; }));
}
BENCHMARK(BM_ControlEmptyListener)->Iterations(2001)->Unit(benchmark::kMicrosecond);

// The file's size after 100,000 records of the lead page (checkpointed).
void BM_RecordFileSizePer100k(benchmark::State& state) {
  for (auto _ : state) {
    velmora::test::TempFolder folder;
    const std::string path = folder / "velmora-record.sqlite";
    {
      RecordDatabase db(path);
      velmora::test::Station station;
      ProductionRecord maker(station.f(), benchOptions(folder / "unused.sqlite"));
      showValues(station.f());
      std::vector<RecordEntry> batch;
      for (int i = 0; i < 100000; ++i) {
        batch.push_back(maker.entryOf(leadPageOutcome(station.f(), i)));
        if (batch.size() == 1000) {
          db.append(batch);
          batch.clear();
        }
      }
    }
    state.counters["MB_per_100k"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
  }
}
BENCHMARK(BM_RecordFileSizePer100k)->Iterations(1)->Unit(benchmark::kMillisecond);

// What the record page pays for one block of 200 rows, newest first, at the
// top and at the bottom of 100,000 records (the view asks for a block when
// it scrolls into rows it has not read).
void BM_RecordPageBlock(benchmark::State& state) {
  velmora::test::TempFolder folder;
  const std::string path = folder / "velmora-record.sqlite";
  {
    RecordDatabase db(path);
    velmora::test::Station station;
    ProductionRecord maker(station.f(), benchOptions(folder / "unused.sqlite"));
    std::vector<RecordEntry> batch;
    for (int i = 0; i < 100000; ++i) batch.push_back(maker.entryOf(leadPageOutcome(station.f(), i)));
    db.append(batch);
  }
  RecordDatabase reader(path, RecordDatabase::Mode::ReadOnly);
  RecordFilter day;
  day.fromDay = day.toDay = "2026-12-20";
  const std::int64_t offset = state.range(0) ? 100000 - 200 : 0;
  for (auto _ : state) benchmark::DoNotOptimize(reader.newestFirst(day, offset, 200));
}
BENCHMARK(BM_RecordPageBlock)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
