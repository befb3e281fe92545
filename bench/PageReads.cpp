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

const std::vector<PageRead>& pageReads() {
  // Each page's default meter, as its address box names it at start.
  static const std::vector<PageRead> reads{
      {"internal", "tsLB", "00000001", "", {"ckBroadcast=0", "edtAddress=00000001"}, "btnReadMeter", true},
      {"dlt645", "ts645", "645:000000000000", "", {}, "btnDb", false},
      {"cjt188", "ts188", "188:00000805000001", "", {}, "btnDs188", false},
      {"frm01", "tsKLM", "frm01:0001", "", {}, "btnKLMdsj", false},
      {"modbus", "tsMODBUS", "modbus:1", "", {}, "btnReadMODBUS", false},
      // SND_NKE, then REQ_UD2: two exchanges a read, at 8E1.
      {"mbus", "tsMBUS", "mbus:0", "8E1", {}, "btnReadMBUS", false},
  };
  return reads;
}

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

ReadFloor readFloor(const LineTally& line, int baud, bool settlesBeforeWrite) {
  ReadFloor f;
  f.line = line;
  const int exchanges = std::max(1, line.written);
  const double wire = wireMs(line.bytesWritten + line.bytesReceived, baud);
  const double answered = wire + exchanges * kTurnaroundMs;
  f.settle = settlesBeforeWrite ? exchanges * kSettleMs + answered
                                : std::max<double>(exchanges * kSettleMs, answered);
  f.fast = answered + exchanges * kStationTurnaroundMs;
  return f;
}

bool measureReads(PtyBench& bench, const std::string& port, const PageRead& read, int baud, int more,
                  ReadFigures& figures) {
  auto traced = readSetup(read, baud, true, bench.holdPort);
  traced.push_back("click:" + read.read);
  const LineTally line = bench.tracedRun(port, traced);
  if (line.written == 0 || !line.allAnswered) {
    std::fprintf(stderr, "%s: the %s read was not answered on the traced line\n", bench.name.c_str(), read.page.c_str());
    return false;
  }
  figures.floor = readFloor(line, baud, read.settlesBeforeWrite);
  // Every exchange of every read answered, in the longer session of 1 + more reads.
  const int expected = line.written * (1 + more);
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
  const bool ok = measureReads(bench, meter.path, read, baud, more, figures);
  meter.stop();
  return ok;
}

}  // namespace velmora::bench
