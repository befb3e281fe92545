// The 188 page's read-data exchange through velmora-cli against velmora-sim's
// 188 meter on a real pty, against the floor the serial line sets: k more
// reads in one session, at each speed.
//
//   bench_cjt188_pty [--sim PATH] [--cli PATH] [--rounds N]
//
// Three station sessions of each kind (see bench/PtyBench.h). Floor: the
// wire time of request and answer and the meter's turnaround, or the 50 ms
// settle time when that is longer, as the page's send routine settles after
// its write, while the request is on the line.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/PtyBench.h"

using namespace velmora::bench;

namespace {

// The read-data request and its long answer (L = 16H), each behind FE FE FE.
constexpr int kRequestBytes = 19;
constexpr int kAnswerBytes = 38;

std::string counts(int n) { return "@Cjt188Counts=" + std::to_string(n) + "/" + std::to_string(n); }

}  // namespace

int main(int argc, char** argv) {
  PtyBench bench;
  if (!bench.setUp("bench_cjt188_pty", argc, argv)) return 1;
  if (!bench.haveCli) return 0;

  for (int baud : {2400, 9600}) {
    SimServer meter;
    if (!meter.start(bench.sim, baud, {"188:00000805000001,flow=123.45"})) {
      std::fprintf(stderr, "bench_cjt188_pty: velmora-sim did not start\n");
      return 1;
    }
    const int k = 10;
    std::vector<double> perRead;
    // The page is chosen by its tab's name, wherever the page table puts it.
    if (!bench.stationFigure(meter.path, {baudStep(baud), "tab:ts188"}, "click:btnDs188", k, "show:@Cjt188Counts",
                             counts(k + 1), perRead)) {
      return 1;
    }
    report("188 read exchange, velmora-cli", baud, stats(perRead),
           std::max<double>(kSettleMs, wireMs(kRequestBytes + kAnswerBytes, baud) + kTurnaroundMs));
    meter.stop();
  }
  return 0;
}
