// The internal page's round trips through a real pty against velmora-sim,
// against the floor the serial line sets. For each speed: one read
// exchange and a list pass over 25 meters, measured directly on the pty (no
// station) and through velmora-cli (the whole station: settle time or
// faster line, Qt serial adapter, decoder).
//
//   bench_internal_pty [--sim PATH] [--cli PATH] [--rounds N]
//
// N read exchanges and N/5 list passes (odd, at least 3) directly; three
// station sessions of each kind (see bench/PtyBench.h), with the settle time
// and on the faster line ("快速通讯"). Floors:
//   direct: request + answer bytes at 11 bits per byte + turnaround (10 ms)
//   station: from the frames of a traced read or pass (bench/PageReads.h):
//     settle time: the same + the 50 ms settle time before each request
//     faster line: the same + the station's turnaround (3 ms) before each
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/PageReads.h"
#include "bench/PtyBench.h"

using namespace velmora::bench;

namespace {

constexpr int kRequestBytes = 16;
constexpr int kReadAnswerBytes = 23;
constexpr int kListMeters = 25;

unsigned crc16(const Bytes& data) {
  // The meters' CRC (CRC-CCITT by table, no augmentation), to address them.
  static unsigned table[256];
  static bool ready = false;
  if (!ready) {
    for (unsigned i = 0; i < 256; ++i) {
      unsigned r = i << 8;
      for (int b = 0; b < 8; ++b) r = (r & 0x8000) ? (r << 1) ^ 0x1021 : r << 1;
      table[i] = r & 0xFFFF;
    }
    ready = true;
  }
  unsigned r = 0;
  for (unsigned char b : data) {
    const unsigned high = r >> 8;
    r = ((r << 8) | b) & 0xFFFF;
    r ^= table[high];
  }
  return r;
}

Bytes readRequest(int meter) {
  // Address text as 8 decimal digits, last pair first on the wire.
  char text[9];
  std::snprintf(text, sizeof text, "%08d", meter);
  Bytes body;
  for (int pair = 3; pair >= 0; --pair) body.push_back(static_cast<unsigned char>(std::stoi(std::string(text + pair * 2, 2), nullptr, 16)));
  body.push_back('R');
  const unsigned crc = crc16(body);
  Bytes frame{0xFE, 0xFE, 0xFE, 'B', 'B', 'B', 'B', 'S'};
  frame.insert(frame.end(), body.begin(), body.end());
  frame.push_back(static_cast<unsigned char>(crc >> 8));
  frame.push_back(static_cast<unsigned char>(crc & 0xFF));
  frame.push_back('E');
  return frame;
}

// Meters 1 to n, each reading its own number.
std::vector<std::string> meters(int n) {
  std::vector<std::string> descriptions;
  for (int m = 1; m <= n; ++m) {
    char description[32];
    std::snprintf(description, sizeof description, "%08d,reading=%d", m, m);
    descriptions.push_back(description);
  }
  return descriptions;
}

std::string counts(int n) { return "@InternalCounts=" + std::to_string(n) + "/" + std::to_string(n); }

// The list pass through the station: with the settle time or the faster
// line, the port reopened for each exchange (as a new station is set) or
// held open.
struct ListWay {
  const char* what;
  bool fastLine;
  bool reopen;
};
const ListWay kListWays[] = {
    {"list pass of 25, velmora-cli", false, true},
    {"list pass of 25, velmora-cli fast", true, true},
    {"list pass of 25, fast, port held", true, false},
};

}  // namespace

int main(int argc, char** argv) {
  PtyBench bench;
  if (!bench.setUp("bench_internal_pty", argc, argv)) return 1;

  for (int baud : {2400, 9600}) {
    const double exchangeFloor = wireMs(kRequestBytes + kReadAnswerBytes, baud) + kTurnaroundMs;

    // Directly on the pty.
    SimServer one;
    if (!one.start(bench.sim, baud, meters(1)) || !one.openPty()) {
      std::fprintf(stderr, "bench_internal_pty: velmora-sim did not start\n");
      return 1;
    }
    std::vector<double> reads;
    for (int r = 0; r < bench.rounds; ++r) {
      const auto t0 = Clock::now();
      if (!one.exchange(readRequest(1), kReadAnswerBytes)) {
        std::fprintf(stderr, "bench_internal_pty: no answer\n");
        return 1;
      }
      reads.push_back(msSince(t0));
    }
    report("read exchange, pty direct", baud, stats(reads), exchangeFloor);
    one.stop();

    SimServer bus;
    if (!bus.start(bench.sim, baud, meters(kListMeters)) || !bus.openPty()) return 1;
    std::vector<double> passes;
    for (int r = 0; r < oddRuns(std::max(3, bench.rounds / 5)); ++r) {
      const auto t0 = Clock::now();
      for (int m = 1; m <= kListMeters; ++m) {
        if (!bus.exchange(readRequest(m), kReadAnswerBytes)) return 1;
      }
      passes.push_back(msSince(t0));
    }
    report("list pass of 25, pty direct", baud, stats(passes), kListMeters * exchangeFloor);
    bus.closePty();

    if (!bench.haveCli) {
      bus.stop();
      continue;
    }
    // Through the station: k more reads of meter 1 in one session, with the
    // faster line off and on.
    const PageRead& internal = pageRead("internal");
    ReadFigures read;
    if (!measureReads(bench, bus.path, internal, baud, 10, read)) return 1;
    report("read exchange, velmora-cli", baud, read.settle, read.floor.settle);
    report("read exchange, velmora-cli fast", baud, read.fast, read.floor.fast);

    // Two more passes over the list of 25 in one session, each way, and with
    // the port held open between exchanges ("每次通讯开关一次串口" unchecked).
    for (const ListWay& way : kListWays) {
      auto list = readSetup(internal, baud, way.fastLine, !way.reopen);
      list.push_back("ckAssignSelectedMeterList=1");
      for (int m = 1; m <= kListMeters; ++m) list.push_back("cklbMeterList[" + std::to_string(m) + "]=1");
      auto traced = list;
      traced.push_back("click:btnReadMeter");
      const LineTally pass = bench.tracedRun(bus.path, traced);
      if (pass.written != kListMeters || !pass.allAnswered) {
        std::fprintf(stderr, "bench_internal_pty: the traced pass wrote %d requests, %s\n", pass.written,
                     pass.allAnswered ? "all answered" : "not all answered");
        return 1;
      }
      const ReadFloor floor = readFloor(pass, baud, internal.settlesBeforeWrite);
      std::vector<double> perPass;
      if (!bench.stationFigure(bus.path, list, "click:btnReadMeter", 2, "show:@InternalCounts", counts(3 * kListMeters),
                               perPass)) {
        return 1;
      }
      report(way.what, baud, stats(perPass), way.fastLine ? floor.fast : floor.settle);
    }
    bus.stop();
  }
  return 0;
}
