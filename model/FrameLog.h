#pragma once
// Every frame on the line, as the engineer debugging a meter wants to see
// it: written or read, with the time the port adapter saw the bytes go or
// come, the page, the bytes, and the exchange they belong to with its
// outcome once it has ended. Bytes that belong to no exchange (a late
// answer, a second copy, noise) are kept as frames of their own. The log
// holds up to its limit; the oldest frames go first.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "model/ExchangeOutcome.h"
#include "platform/Bytes.h"
#include "platform/Clock.h"

namespace velmora {

struct LineFrame {
  std::uint64_t seq = 0;     // from 1 for the run; never reused
  LocalDateTime at;          // when its first bytes went or came, to the millisecond
  long long lastMs = 0;      // the loop's time of its last bytes, for joining a burst
  bool tx = false;           // written by the station
  int protocol = -1;         // its exchange's page, or the page shown for bytes of none
  Bytes bytes;
  unsigned exchange = 0;     // the exchange's serial; 0: bytes of no exchange
  bool ended = false;        // the exchange has its outcome (always, for none)
  ExchangeVerdict verdict = ExchangeVerdict::TimedOut;  // once ended, for an exchange
};

// "answered", "timeout" ... for a frame whose exchange ended; "open" while it
// waits; "stray" for bytes of no exchange.
std::string frameOutcomeName(const LineFrame& frame);

// What the log's views are told, on the window's thread, as it happens.
class FrameLogListener {
 public:
  virtual ~FrameLogListener() = default;
  virtual void frameAdded(const LineFrame& frame) = 0;
  // More bytes joined the newest frame.
  virtual void frameGrew(const LineFrame& frame) = 0;
  // The exchange ended: its frames (seqs first..last, some perhaps gone) now
  // carry its verdict.
  virtual void exchangeEnded(unsigned exchange, ExchangeVerdict verdict, std::uint64_t firstSeq,
                             std::uint64_t lastSeq) = 0;
  // Frames up to and including seq left the log (the limit, or clear()).
  virtual void framesDropped(std::uint64_t throughSeq) = 0;
};

class FrameLog {
 public:
  static constexpr std::size_t kDefaultLimit = 100000;
  // Received bytes of one exchange (or of none) closer than this join one frame.
  static constexpr long long kBurstGapMs = 100;

  explicit FrameLog(std::size_t limit = kDefaultLimit) : limit_(limit ? limit : 1) {}

  // The station wrote bytes (one frame per write).
  void written(const LocalDateTime& at, long long loopMs, int protocol, unsigned exchange, const Bytes& bytes);
  // Bytes arrived. They join the newest frame when it is a received one of
  // the same exchange (bytes of none: within kBurstGapMs), otherwise they
  // begin a frame.
  void received(const LocalDateTime& at, long long loopMs, int protocol, unsigned exchange, const Bytes& bytes);
  // The exchange ended with verdict.
  void exchangeEnded(unsigned exchange, ExchangeVerdict verdict);
  void clear();

  void setLimit(std::size_t limit);
  std::size_t limit() const { return limit_; }
  std::size_t size() const { return frames_.size(); }
  const LineFrame& at(std::size_t i) const { return frames_[i]; }
  // The frame with that seq; null when it is gone or never was.
  const LineFrame* bySeq(std::uint64_t seq) const;
  std::uint64_t lastSeq() const { return nextSeq_ - 1; }

  void addListener(FrameLogListener* l) { listeners_.push_back(l); }
  void removeListener(FrameLogListener* l);

 private:
  void add(LineFrame frame);
  void trim();

  std::deque<LineFrame> frames_;
  std::size_t limit_;
  std::uint64_t nextSeq_ = 1;
  std::vector<FrameLogListener*> listeners_;
};

}  // namespace velmora
