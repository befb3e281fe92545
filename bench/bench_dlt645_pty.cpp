// The 645 page's read (9010) through velmora-cli against velmora-sim's
// 645 meter on a real pty, against the floor the serial line sets: k more
// reads in one session, at each speed, with the settle time and on the
// faster line.
//
//   bench_dlt645_pty [--sim PATH] [--cli PATH] [--rounds N]
//
// Three station sessions of each kind (see bench/PtyBench.h). Floors, from
// the frames of a traced read (bench/PageReads.h): the wire time of request
// and answer and the meter's turnaround, or the 50 ms settle time when that
// is longer, as the page's send routine settles after its write, while the
// request is on the line; on the faster line the station's turnaround too.
#include <cstdio>

#include "bench/PageReads.h"

using namespace velmora::bench;

int main(int argc, char** argv) {
  PtyBench bench;
  if (!bench.setUp("bench_dlt645_pty", argc, argv)) return 1;
  if (!bench.haveCli) return 0;

  for (int baud : {2400, 9600}) {
    ReadFigures read;
    if (!measurePage(bench, pageRead("dlt645"), baud, 10, read)) return 1;
    report("645 read exchange, velmora-cli", baud, read.settle, read.floor.settle);
    report("645 read exchange, velmora-cli fast", baud, read.fast, read.floor.fast);
  }
  return 0;
}
