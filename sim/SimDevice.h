#pragma once
// A simulated device on the serial line, seen from its own side: it hears the
// line byte by byte, as a meter's UART hands bytes to its firmware, and once a
// whole request addressed to it has arrived it produces its answer. Each
// protocol's model implements this one interface, so the bus, the line
// timing and the ports never know a protocol.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/Bytes.h"
#include "sim/LineFraming.h"

namespace velmora::sim {

// Faults a device can be told to show. Every model honours these; a bad
// check value is up to the model, since only it knows its check.
struct SimFaults {
  bool silent = false;     // obeys requests but never answers
  bool badCheck = false;   // answers with a check value that does not match
  Bytes noise;             // stray bytes sent just before every answer
  int pieces = 1;          // the answer leaves in this many bursts...
  int pieceGapMs = 20;     // ...with this much silence between two bursts
  int turnaroundMs = 10;   // from the request's last byte to the answer's first
};

// One answer as the device puts it on the line.
struct SimReply {
  Bytes bytes;              // noise included
  Bytes request;            // the request it answers, as heard
  std::string from;         // the device's name, for logs
  bool toBroadcast = false; // answers a request to the broadcast address
  int turnaroundMs = 10;
  int pieces = 1;
  int pieceGapMs = 20;
};

class SimDevice {
 public:
  virtual ~SimDevice() = default;
  // One byte has arrived from the line. Returns the answer when this byte
  // completes a request the device answers.
  virtual std::optional<SimReply> hear(std::uint8_t byte) = 0;
  // The line has been quiet for 3.5 characters or more: a half-heard
  // request is given up.
  virtual void lineIdle() = 0;
  // A short name for logs, e.g. "meter 00000001".
  virtual std::string name() const = 0;
  // The framing the device's UART is set to; it hears nothing sent at
  // another. The station's protocol pages run 8 data bits, no parity and
  // two stop bits.
  virtual LineFraming framing() const { return {}; }
};

// Wraps an answer in the generic faults: noise in front, pieces, turnaround.
inline SimReply makeReply(const SimFaults& faults, const Bytes& answer, const Bytes& request, std::string from,
                          bool toBroadcast) {
  SimReply reply;
  reply.bytes = faults.noise;
  reply.bytes.insert(reply.bytes.end(), answer.begin(), answer.end());
  reply.request = request;
  reply.from = std::move(from);
  reply.toBroadcast = toBroadcast;
  reply.turnaroundMs = faults.turnaroundMs < 0 ? 0 : faults.turnaroundMs;
  reply.pieces = faults.pieces < 1 ? 1 : faults.pieces;
  reply.pieceGapMs = faults.pieceGapMs < 0 ? 0 : faults.pieceGapMs;
  return reply;
}

}  // namespace velmora::sim
