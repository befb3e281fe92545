// The M-Bus page's read through velmora-cli against velmora-sim's M-Bus
// meter on a real pty, against the floor the serial line sets: k more reads
// in one session, at each speed, each read one REQ_UD2 and its RSP_UD (the
// reset before a read is off, so the FCB toggles from read to read).
//
//   bench_mbus_pty [--sim PATH] [--cli PATH] [--rounds N]
//
// Three station sessions of each kind (see bench/PtyBench.h). The meter's
// UART runs 8E1, so the simulator's line does too. Floor: the wire time of
// request and answer and the meter's turnaround, or the 50 ms settle time
// when that is longer, as the page's send routine settles after its write,
// while the request is on the line.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/PtyBench.h"

using namespace velmora::bench;

namespace {

// REQ_UD2 10 7B 01 7C 16, and the simulator's RSP_UD of the long header and
// one volume record: 68 L L 68, C A CI, 12 header bytes, 6 record bytes, CS 16.
constexpr int kRequestBytes = 5;
constexpr int kAnswerBytes = 27;

std::string counts(int n) { return "@MbusCounts=" + std::to_string(n) + "/" + std::to_string(n); }

}  // namespace

int main(int argc, char** argv) {
  PtyBench bench;
  if (!bench.setUp("bench_mbus_pty", argc, argv)) return 1;
  if (!bench.haveCli) return 0;

  for (int baud : {2400, 9600}) {
    SimServer meter;
    if (!meter.start(bench.sim, baud, {"mbus:1,id=12345678,volume=1234.560"}, "8E1")) {
      std::fprintf(stderr, "bench_mbus_pty: velmora-sim did not start\n");
      return 1;
    }
    const int k = 10;
    std::vector<double> perRead;
    // The page is chosen by its tab's name, wherever the page table puts it.
    if (!bench.stationFigure(meter.path, {baudStep(baud), "tab:tsMBUS", "edMBUSAddr=1", "ckMBUSReset=0"},
                             "click:btnReadMBUS", k, "show:@MbusCounts", counts(k + 1), perRead)) {
      return 1;
    }
    report("M-Bus read exchange, velmora-cli", baud, stats(perRead),
           std::max<double>(kSettleMs, wireMs(kRequestBytes + kAnswerBytes, baud) + kTurnaroundMs));
    meter.stop();
  }
  return 0;
}
