// The M-Bus page's read through velmora-cli against velmora-sim's M-Bus
// meter on a real pty, against the floor the serial line sets: k more reads
// in one session, at each speed, with the settle time and on the faster
// line, each read one REQ_UD2 and its RSP_UD (the reset before a read is
// off, so the FCB toggles from read to read).
//
//   bench_mbus_pty [--sim PATH] [--cli PATH] [--rounds N] [--hold-port]
//
// Three station sessions of each kind (see bench/PtyBench.h). The meter's
// UART runs 8E1, so the simulator's line does too. Floors, from the frames
// of a traced read (bench/PageReads.h): the wire time of request and answer
// and the meter's turnaround, or the 50 ms settle time when that is longer,
// as the page's send routine settles after its write, while the request is
// on the line; on the faster line the station's turnaround too.
#include <cstdio>

#include "bench/PageReads.h"

using namespace velmora::bench;

int main(int argc, char** argv) {
  PtyBench bench;
  if (!bench.setUp("bench_mbus_pty", argc, argv)) return 1;
  if (!bench.haveCli) return 0;

  PageRead read = pageRead("mbus");
  read.meter = "mbus:1,id=12345678,volume=1234.560";
  read.setup = {"edMBUSAddr=1", "ckMBUSReset=0"};
  for (int baud : {2400, 9600}) {
    ReadFigures figures;
    if (!measurePage(bench, read, baud, 10, figures)) return 1;
    report("M-Bus read exchange, velmora-cli", baud, figures.settle, figures.floor.settle);
    report("M-Bus read exchange, velmora-cli fast", baud, figures.fast, figures.floor.fast);
  }
  return 0;
}
