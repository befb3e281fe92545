#pragma once
// A simulated device on the serial line, seen from its own side: it hears the
// line byte by byte, as a meter's UART hands bytes to its firmware, and once a
// whole request addressed to it has arrived it produces its answer. Each
// protocol's model implements this one interface, so the bus, the line
// timing and the ports never know a protocol.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "platform/Bytes.h"
#include "sim/LineFraming.h"

namespace velmora::sim {

// Faults a device can be told to show, the same for every model. A count N
// of the "Every" faults picks the Nth, 2Nth, 3Nth... request addressed to
// the device (broadcasts included), counted from its first one: 1 is every
// request, 0 none. The schedule is fixed, so a run can be repeated exactly.
struct SimFaults {
  int silentEvery = 0;      // the request is obeyed but not answered
  int lateEvery = 0;        // the answer leaves lateMs after the request, not after the turnaround
  int lateMs = 2000;        // beyond the station's answer time-out (1800 ms by default)
  int duplicateEvery = 0;   // the answer is sent twice...
  int duplicateGapMs = 100; // ...the second copy this long after the first ended
  int corruptEvery = 0;     // one byte of the answer's check value is altered
  Bytes noise;              // stray bytes sent just before every answer
  int pieces = 1;           // the answer leaves in this many bursts...
  int pieceGapMs = 20;      // ...with this much silence between two bursts
  int turnaroundMs = 10;    // from the request's last byte to the answer's first
};

// What a device did with the requests addressed to it: the figures a soak
// compares the station's counters with.
struct SimTally {
  int requests = 0;     // requests addressed to it (own address, broadcast or wildcard) that it took in
  int answers = 0;      // answers it put on the line; a duplicated answer counts once
  int goodAnswers = 0;  // answers neither late nor corrupted: the ones a station should count as answered
  // What it was asked, by the model's name of the command ("read", "set
  // address", ...): a test or a line engineer sees which steps reached it.
  std::map<std::string, int> asked;

  SimTally& operator+=(const SimTally& other) {
    requests += other.requests;
    answers += other.answers;
    goodAnswers += other.goodAnswers;
    for (const auto& [what, n] : other.asked) asked[what] += n;
    return *this;
  }
  // "read 2, set address 1"; empty when nothing was asked.
  std::string askedText() const {
    std::string out;
    for (const auto& [what, n] : asked) out += (out.empty() ? "" : ", ") + what + " " + std::to_string(n);
    return out;
  }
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
  int repeatGapMs = -1;     // the bytes go out again this long after they ended; -1: once only
  // The faults applied to it, for the simulator's trace: "late", "corrupt",
  // "duplicate", "noise", joined by "+"; empty for a plain answer.
  std::string faults;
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
  // The station's page that speaks to it, as the line trace names pages
  // ("ts645"); "-" for a device of no page.
  virtual const char* page() const { return "-"; }
  // The framing the device's UART is set to; it hears nothing sent at
  // another. The station's protocol pages run 8 data bits, no parity and
  // two stop bits.
  virtual LineFraming framing() const { return {}; }

  const SimTally& tally() const { return tally_; }
  // Why the last request it took in got no answer: "silent" (the fault) or
  // "unanswered" (the model gives none to it); empty when it was answered.
  const std::string& lastSilence() const { return silence_; }

 protected:
  // Every model hands each request addressed to it through here, once, after
  // carrying it out. answer holds the bytes it would send (a preamble
  // included), nullopt when it gives no answer to this request; checkAt is
  // the index in answer of one byte of its check value. Counts the request,
  // applies the faults due for it and wraps the answer in noise, pieces and
  // timing; nullopt when nothing is to be sent.
  std::optional<SimReply> answerRequest(const SimFaults& faults, std::optional<Bytes> answer, std::size_t checkAt,
                                        const Bytes& request, bool toBroadcast);
  // Counts a request addressed to the device under the command's name.
  void noteAsked(const std::string& what) { ++tally_.asked[what]; }

 private:
  SimTally tally_;
  std::string silence_;
};

}  // namespace velmora::sim
