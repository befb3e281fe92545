/*
 * Plays the far end of a serial line on the virtual loop. A write is logged, then takes its answer
 * from the queue or the responder, and deliver() schedules the bytes as timed pieces. Each piece
 * lands in rx_ and raises onRxChar, and read() takes bytes from the front of rx_.
 */
#include "tests/support/ScriptedPort.h"

#include <algorithm>

#include "platform/StationError.h"

namespace velmora::test {

std::vector<std::string> ScriptedPort::listPorts() {
  ++listings;
  if (failList) throw PortError("port enumeration failed");
  return ports;
}

void ScriptedPort::setConnected(bool open) {
  if (open == open_) return;
  if (open) {
    if (failOpen || gone_ || name_.empty() || std::find(ports.begin(), ports.end(), name_) == ports.end()) {
      throw PortError("Unable to open com port " + name_, openFailReason, openFailText);
    }
    rx_.clear();
  }
  open_ = open;
  log.push_back({loop_.nowMs(), open ? "open" : "close", {}});
}

void ScriptedPort::write(const Bytes& frame) {
  // A failing write throws before the log and the queue, so the next queued reply waits for a
  // later write.
  if (failWrite) throw PortError("write failed");
  log.push_back({loop_.nowMs(), "write", frame});
  lastWrite_ = stampAt(loop_.nowMs());
  std::vector<ScriptedReply> now;
  if (!replies_.empty()) {
    now.push_back(std::move(replies_.front()));
    replies_.pop_front();
  } else if (responder) {
    now = responder(frame);
  }
  for (ScriptedReply& r : now) {
    Bytes bytes;
    if (r.echoFirst) bytes = frame;
    bytes.insert(bytes.end(), r.noiseFirst.begin(), r.noiseFirst.end());
    bytes.insert(bytes.end(), r.bytes.begin(), r.bytes.end());
    // Each delay counts from the write, not from the reply before it.
    deliver(loop_.nowMs() + r.delayMs, std::move(bytes), r.pieces, r.pieceGapMs);
  }
}

void ScriptedPort::lose() {
  // Set even on a closed port, so opening fails until comeBack().
  gone_ = true;
  if (!open_) return;
  open_ = false;
  rx_.clear();
  log.push_back({loop_.nowMs(), "lost", {}});
  // Called last, so the handler already finds the port closed and its buffer empty.
  if (onLost) onLost();
}

void ScriptedPort::arriveAt(long long atMs, Bytes bytes, int pieces) { deliver(atMs, std::move(bytes), pieces, 2); }

void ScriptedPort::deliver(long long at, Bytes bytes, int pieces, int gapMs) {
  pieces = std::max(1, std::min<int>(pieces, static_cast<int>(std::max<std::size_t>(1, bytes.size()))));
  // Rounded up, so fewer pieces than asked may come: 5 bytes in 4 pieces go as 2, 2 and 1.
  const std::size_t per = (bytes.size() + static_cast<std::size_t>(pieces) - 1) / static_cast<std::size_t>(pieces);
  std::size_t offset = 0;
  // An empty reply still gets one round, and so one event without new bytes.
  for (int i = 0; offset < bytes.size() || (i == 0 && bytes.empty()); ++i) {
    const std::size_t n = std::min(per, bytes.size() - offset);
    Bytes piece(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                bytes.begin() + static_cast<std::ptrdiff_t>(offset + n));
    offset += n;
    loop_.schedule(at + static_cast<long long>(i) * gapMs, [this, piece] {
      // A closed port hears nothing.
      if (!open_) return;
      rx_.insert(rx_.end(), piece.begin(), piece.end());
      lastArrival_ = stampAt(loop_.nowMs());
      // Reports all bytes waiting, not just this piece's.
      if (onRxChar) onRxChar(static_cast<int>(rx_.size()));
    });
    if (bytes.empty()) break;
  }
}

Bytes ScriptedPort::read(int count) {
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(std::max(0, count)), rx_.size());
  Bytes out(rx_.begin(), rx_.begin() + static_cast<std::ptrdiff_t>(n));
  rx_.erase(rx_.begin(), rx_.begin() + static_cast<std::ptrdiff_t>(n));
  return out;
}

std::vector<Bytes> ScriptedPort::writes() const {
  std::vector<Bytes> out;
  for (const Event& e : log) {
    if (e.what == "write") out.push_back(e.bytes);
  }
  return out;
}

}  // namespace velmora::test
