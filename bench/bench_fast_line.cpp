// The faster line ("快速通讯：应答完整即结束") on every page in one run: per
// read through velmora-cli against velmora-sim's meter of the page on a
// real pty, with the option off and on, each beside its floor (see
// bench/PageReads.h), as one table.
//
//   bench_fast_line [--sim PATH] [--cli PATH] [--baud N] [--reads K] [--hold-port]
//
// K (default 20) more reads in a session; three sessions of each kind (see
// bench/PtyBench.h), the median printed. N: 1200, 2400, 4800 or 9600 (default).
// --hold-port: the port stays open between exchanges; without it, it is
// reopened for each, as a new station has it.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/PageReads.h"

using namespace velmora::bench;

int main(int argc, char** argv) {
  PtyBench bench;
  if (!bench.setUp("bench_fast_line", argc, argv)) return 1;
  if (!bench.haveCli) return 1;
  int baud = 9600;
  int more = 20;
  for (int i = 1; i + 1 < argc; ++i) {
    if (!std::strcmp(argv[i], "--baud")) baud = std::atoi(argv[i + 1]);
    if (!std::strcmp(argv[i], "--reads")) more = std::max(1, std::atoi(argv[i + 1]));
  }
  std::printf("\nper read at %d baud, ms (median of %d sessions of %d more reads; floors from the frames of one read;"
              " port %s)\n\n",
              baud, kStationRuns, more, bench.holdPort ? "held open" : "reopened for each exchange");
  std::printf("| page | exchanges | bytes out/in | off | off floor | off/floor | on | on floor | on/floor | off/on |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|---|\n");
  int failed = 0;
  for (const PageRead& read : pageReads()) {
    ReadFigures f;
    if (!measurePage(bench, read, baud, more, f)) {
      std::printf("| %s | failed | | | | | | | | |\n", read.page.c_str());
      ++failed;
      continue;
    }
    std::printf("| %s | %d | %d/%d | %.1f | %.1f | %.2f | %.1f | %.1f | %.2f | %.2f |\n", read.page.c_str(),
                f.floor.line.written, f.floor.line.bytesWritten, f.floor.line.bytesReceived, f.settle.median,
                f.floor.settle, f.settle.median / f.floor.settle, f.fast.median, f.floor.fast,
                f.fast.median / f.floor.fast, f.settle.median / f.fast.median);
    std::fflush(stdout);
  }
  return failed ? 1 : 0;
}
