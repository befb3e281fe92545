/*
 * Turns a page's table entry into runner steps, times them against a simulated meter and sets the
 * result beside a computed floor. measurePage keeps a simulator running for the length of one
 * measureReads call. There a traced session comes first, because its tally supplies both the floor
 * and the number of answers the timed sessions must show. The settle figure and then the fast
 * figure follow, each from sessions that differ only in the faster line's check mark.
 */
#include "bench/PageReads.h"

#include <algorithm>
#include <cstdio>

namespace velmora::bench {

namespace {

const char* const kAnswered = "读表成功";

std::vector<std::string> withTab(const PageRead& read) {
  std::vector<std::string> steps{"tab:" + read.tab};
  steps.insert(steps.end(), read.setup.begin(), read.setup.end());
  return steps;
}

}  // namespace

// The table needs at least one entry: an unknown page falls back to front(), which is undefined on
// an empty vector.
const PageRead& pageRead(const std::string& page) {
  const auto& reads = pageReads();
  const auto it = std::find_if(reads.begin(), reads.end(), [&page](const PageRead& r) { return r.page == page; });
  return it == reads.end() ? reads.front() : *it;
}

std::vector<std::string> readSetup(const PageRead& read, int baud, bool fastLine, bool holdPort) {
  std::vector<std::string> steps{baudStep(baud), "ckLogOKMeterRead=1", std::string("ckFastLine=") + (fastLine ? "1" : "0"),
                                 "setTurnaround=" + std::to_string(kStationTurnaroundMs)};
  if (holdPort) steps.push_back("ckOpenCloseCommportWhenRead=0");
  const auto page = withTab(read);
  steps.insert(steps.end(), page.begin(), page.end());
  return steps;
}

int stationTurnaroundMs(int baud, double frameSilenceCharacters) {
  // The station waits the turnaround set, never less than two characters
  // of 11 bits nor the page's frame silence, in whole milliseconds rounded
  // up (10 ms at 2400 baud; 5 ms for Modbus's 3.5 characters at 9600).
  const auto characters = [baud](int tenths) { return baud > 0 ? (tenths * 11 * 100 + baud - 1) / baud : 0; };
  // Tenths of a character keep the rounding up in integers, and the 0.5 guards the conversion: 3.5
  // becomes 35, and 35 * 1100 / 9600 = 4.01 gives 5.
  const int silence = characters(static_cast<int>(frameSilenceCharacters * 10 + 0.5));
  return std::max({kStationTurnaroundMs, characters(20), silence});
}

ReadFloor readFloor(const LineTally& line, int baud, bool settlesBeforeWrite, double frameSilenceCharacters) {
  ReadFloor f;
  f.line = line;
  const int exchanges = std::max(1, line.written);
  const double wire = wireMs(line.bytesWritten + line.bytesReceived, baud);
  const double answered = wire + exchanges * kTurnaroundMs;
  // One exchange of 20 bytes at 9600 baud is 22.9 ms of line time, 32.9 ms with the meter's
  // turnaround. Settling first makes 82.9 ms; otherwise the floor is max(50, 32.9) = 50 ms.
  f.settle = settlesBeforeWrite ? exchanges * kSettleMs + answered
                                : std::max<double>(exchanges * kSettleMs, answered);
  f.fast = answered + exchanges * stationTurnaroundMs(baud, frameSilenceCharacters);
  return f;
}

bool measureReads(PtyBench& bench, const std::string& port, const PageRead& read, int baud, int more,
                  ReadFigures& figures) {
  auto traced = readSetup(read, baud, true, bench.holdPort);
  traced.push_back("click:" + read.read);
  const LineTally line = bench.tracedRun(port, traced);
  // An empty trace leaves allAnswered true, so the count of written frames is tested too.
  if (line.written == 0 || !line.allAnswered) {
    std::fprintf(stderr, "%s: the %s read was not answered on the traced line\n", bench.name.c_str(), read.page.c_str());
    return false;
  }
  figures.floor = readFloor(line, baud, read.settlesBeforeWrite, read.frameSilenceCharacters);
  // Every exchange of every read answered, in the longer session of 1 + more reads.
  const int expected = line.written * (1 + more);
  // The count must match exactly: with 2 frames written per read and more = 4, Memo3 has to show
  // 10 answers.
  const auto allAnswered = [expected](const std::string& out) { return occurrences(out, kAnswered) == expected; };
  for (bool fast : {false, true}) {
    std::vector<double> perRead;
    if (!bench.stationFigure(port, readSetup(read, baud, fast, bench.holdPort), "click:" + read.read, more, "show:Memo3", allAnswered,
                             perRead)) {
      return false;
    }
    (fast ? figures.fast : figures.settle) = stats(perRead);
  }
  return true;
}

bool measurePage(PtyBench& bench, const PageRead& read, int baud, int more, ReadFigures& figures) {
  SimServer meter;
  if (!meter.start(bench.sim, baud, {read.meter}, read.framing)) {
    std::fprintf(stderr, "%s: velmora-sim did not start\n", bench.name.c_str());
    return false;
  }
  // The result is held so that the simulator is stopped after a failed measurement as well.
  const bool ok = measureReads(bench, meter.path, read, baud, more, figures);
  meter.stop();
  return ok;
}

}  // namespace velmora::bench
