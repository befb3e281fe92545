/*
 * Keeps the line's frames in a deque, newest at the back, and tells listeners as it changes. Both
 * written and received build a frame and pass it to add, which numbers it, trims the log to its
 * limit and announces it; received may instead extend the newest frame. Later exchangeEnded stamps
 * the verdict on an exchange's frames. Frames leave from the front, so the seqs stay gapless.
 */
#include "model/FrameLog.h"

#include <algorithm>

namespace velmora {

std::string frameOutcomeName(const LineFrame& frame) {
  if (frame.exchange == 0) return "stray";
  if (!frame.ended) return "open";
  return verdictName(frame.verdict);
}

void FrameLog::written(const LocalDateTime& at, long long loopMs, int protocol, unsigned exchange,
                       const Bytes& bytes) {
  LineFrame f;
  f.at = at;
  f.lastMs = loopMs;
  f.tx = true;
  f.protocol = protocol;
  f.bytes = bytes;
  f.exchange = exchange;
  f.ended = exchange == 0;
  add(std::move(f));
}

void FrameLog::received(const LocalDateTime& at, long long loopMs, int protocol, unsigned exchange,
                        const Bytes& bytes) {
  if (bytes.empty()) return;
  if (!frames_.empty()) {
    LineFrame& last = frames_.back();
    // Stray frames are marked ended from the start, so ended bars joining just for real exchanges:
    // bytes after the outcome begin a new frame.
    const bool sameExchange = !last.tx && last.exchange == exchange && !(exchange != 0 && last.ended);
    // The gap counts from the last bytes, not the first: strays at 0, 90 and 180 ms join, while
    // one at 281 ms begins a new frame.
    if (sameExchange && (exchange != 0 || loopMs - last.lastMs <= kBurstGapMs)) {
      last.bytes.insert(last.bytes.end(), bytes.begin(), bytes.end());
      last.lastMs = loopMs;
      for (FrameLogListener* l : listeners_) l->frameGrew(last);
      return;
    }
  }
  LineFrame f;
  f.at = at;
  f.lastMs = loopMs;
  f.protocol = protocol;
  f.bytes = bytes;
  f.exchange = exchange;
  f.ended = exchange == 0;
  add(std::move(f));
}

void FrameLog::exchangeEnded(unsigned exchange, ExchangeVerdict verdict) {
  if (exchange == 0) return;
  // Seqs start at 1, so 0 means no frame found. Walking back, last keeps the newest match and
  // first ends on the oldest.
  std::uint64_t first = 0, last = 0;
  // An exchange's frames are among the newest: look back until an older one.
  for (auto it = frames_.rbegin(); it != frames_.rend(); ++it) {
    if (it->exchange == exchange) {
      it->ended = true;
      it->verdict = verdict;
      first = it->seq;
      if (!last) last = it->seq;
    } else if (it->exchange != 0 && it->exchange < exchange) {
      // Relies on serials that grow with time; stray frames in between are passed over.
      break;
    }
  }
  if (!first) return;
  for (FrameLogListener* l : listeners_) l->exchangeEnded(exchange, verdict, first, last);
}

void FrameLog::clear() {
  if (frames_.empty()) return;
  const std::uint64_t through = frames_.back().seq;
  frames_.clear();
  for (FrameLogListener* l : listeners_) l->framesDropped(through);
}

void FrameLog::setLimit(std::size_t limit) {
  limit_ = limit ? limit : 1;
  trim();
}

const LineFrame* FrameLog::bySeq(std::uint64_t seq) const {
  // With a front seq of 40, seq 43 is at index 3.
  if (frames_.empty() || seq < frames_.front().seq || seq > frames_.back().seq) return nullptr;
  // Seqs are consecutive in the log.
  return &frames_[static_cast<std::size_t>(seq - frames_.front().seq)];
}

void FrameLog::removeListener(FrameLogListener* l) {
  listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), l), listeners_.end());
}

void FrameLog::add(LineFrame frame) {
  frame.seq = nextSeq_++;
  frames_.push_back(std::move(frame));
  // Trimming first means listeners hear of dropped frames before the new one. The limit is at
  // least 1, so the new frame survives.
  trim();
  for (FrameLogListener* l : listeners_) l->frameAdded(frames_.back());
}

void FrameLog::trim() {
  if (frames_.size() <= limit_) return;
  const std::size_t drop = frames_.size() - limit_;
  // Read before the erase: with 5 frames and a limit of 3, this is the second frame's seq.
  const std::uint64_t through = frames_[drop - 1].seq;
  frames_.erase(frames_.begin(), frames_.begin() + static_cast<std::ptrdiff_t>(drop));
  for (FrameLogListener* l : listeners_) l->framesDropped(through);
}

}  // namespace velmora
