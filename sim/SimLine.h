#pragma once
// The serial line between the station and the bus, on a microsecond clock:
// the station's bytes reach the devices one character time apart, a device
// answers after its turnaround counted from the request's last byte, and its
// answer comes back one character time per byte. A two-wire converter may
// echo every byte the station sends. Answers that overlap on the wire merge
// into their bitwise AND (see MeterBus.h). The line computes when each byte
// arrives; the ports that use it deliver the bytes at those times.
#include <cstdint>
#include <vector>

#include "sim/MeterBus.h"

namespace velmora::sim {

struct LineOptions {
  bool echo = false;  // the converter sends the station's own bytes back
};

struct LineByte {
  long long atUs = 0;  // when its last stop bit has arrived at the station
  std::uint8_t byte = 0;
};

struct Transmission {
  std::vector<LineByte> bytes;       // every byte that comes back, in arrival order
  std::vector<PlacedReply> replies;  // the answers, as placed on the line
  long long requestEndUs = 0;        // when the station's last byte reached the devices
};

class SimLine {
 public:
  explicit SimLine(MeterBus& bus, LineOptions options = {}) : bus_(bus), options_(options) {}

  // The station starts sending frame at startUs (or when its previous bytes
  // have left, if they are still going out).
  Transmission transmit(const Bytes& frame, long long startUs, int baud, int bitsPerChar = 11);

  LineOptions& options() { return options_; }
  MeterBus& bus() { return bus_; }

 private:
  MeterBus& bus_;
  LineOptions options_;
  bool anySent_ = false;
  long long sendEndUs_ = 0;  // the station's last byte so far
  // Bytes that follow each other without a pause are timed from the first of
  // them, so a frame written in parts takes as long as one written whole.
  long long runStartUs_ = 0;
  std::size_t runLength_ = 0;
};

}  // namespace velmora::sim
