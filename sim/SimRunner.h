#pragma once
// velmora-sim's serving loop: the simulated bus on a new pty or a real serial
// port, with the line's byte timing kept by the runner itself (a pty moves
// bytes at once, whatever baud rate is set on it).
#include <string>

#include "sim/SimConfig.h"

namespace velmora::sim {

struct RunnerOptions {
  std::string device;  // a serial port to serve on; empty: a new pty
  SimConfig config;
  bool quiet = false;  // no traffic lines: only the port line and, at the end, the tallies
  // The traffic in the station's line-trace format, from the simulator's
  // side, with the outcome it made (sim/TrafficLog.h).
  bool trace = false;
};

// Prints "port: PATH" first, then every request and answer with a time
// stamp, until SIGINT or SIGTERM; then one "tally" line per device. Returns
// the process exit code.
int runSimulator(const RunnerOptions& options);

}  // namespace velmora::sim
