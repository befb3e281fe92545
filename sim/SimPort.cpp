/*
 * Turns a write into a schedule of arrival times and plays it back on a timer. write() lets the
 * line work out when the answer bytes come back and queues them in inFlight_, armDelivery() sets
 * the timer for the earliest, and deliver() moves the due bytes to rx_ and raises onRxChar, after
 * which read() takes them out. inFlight_ must stay sorted by time, since arming looks only at its
 * front.
 */
#include "sim/SimPort.h"

#include <algorithm>

#include "platform/StationError.h"
#include "sim/LineTiming.h"

namespace velmora::sim {

SimPort::SimPort(EventLoop& loop, const SimConfig& config)
    : loop_(loop), line_(bus_, config.line), latencyMs_(std::max(0, config.deliveryLatencyMs)) {
  populateBus(bus_, config);
  timer_ = loop_.createTimer(1);
  timer_->onTimer = [this] { deliver(); };
}

SimPort::~SimPort() { timer_->onTimer = nullptr; }

void SimPort::setConnected(bool open) {
  if (open == open_) return;
  if (open) {
    if (name_ != kSimPortName) throw PortError("Unable to open com port " + name_ + ": the simulator serves only " + kSimPortName);
    // Bytes left unread at closing stay readable until this next opening.
    rx_.clear();
  } else {
    // A closed port hears nothing: what was still on its way is lost.
    inFlight_.clear();
    timer_->setEnabled(false);
  }
  open_ = open;
}

void SimPort::write(const Bytes& frame) {
  if (!open_) throw PortError("Write to closed port " + name_);
  const int bits = bitsPerCharacter(settings_.dataBits, settings_.parity != Parity::None, settings_.stopBits);
  // The meters hear the characters as the station frames them now.
  line_.bus().lineFraming = {settings_.dataBits, settings_.parity == Parity::Even ? 'E' : 'N', settings_.stopBits};
  Transmission t = line_.transmit(frame, loop_.nowMs() * 1000, settings_.baudRate, bits);
  answers_.insert(answers_.end(), t.replies.begin(), t.replies.end());
  inFlight_.insert(inFlight_.end(), t.bytes.begin(), t.bytes.end());
  // An earlier write may still have bytes on the way. The stable sort keeps bytes with equal times
  // in the order they were queued.
  std::stable_sort(inFlight_.begin(), inFlight_.end(), [](const LineByte& a, const LineByte& b) { return a.atUs < b.atUs; });
  armDelivery();
}

void SimPort::armDelivery() {
  timer_->setEnabled(false);
  if (inFlight_.empty()) return;
  // Rounded up so the timer does not fire too early: an arrival at 10417 us gives (10417 + 999) /
  // 1000 = 11 ms, while at 10 ms deliver() would find nothing due.
  const long long firstMs = (inFlight_.front().atUs + 999) / 1000;
  const long long dueMs = firstMs + latencyMs_;
  timer_->setInterval(static_cast<int>(std::max(1LL, dueMs - loop_.nowMs())));
  timer_->setEnabled(true);
}

void SimPort::deliver() {
  const long long nowUs = loop_.nowMs() * 1000;
  auto firstLater = std::find_if(inFlight_.begin(), inFlight_.end(), [nowUs](const LineByte& b) { return b.atUs > nowUs; });
  for (auto it = inFlight_.begin(); it != firstLater; ++it) rx_.push_back(it->byte);
  const bool arrived = firstLater != inFlight_.begin();
  inFlight_.erase(inFlight_.begin(), firstLater);
  // Re-armed before the event: the station may write again from inside it.
  armDelivery();
  // The count is the whole unread buffer, not just the bytes that came now.
  if (arrived && onRxChar) onRxChar(static_cast<int>(rx_.size()));
}

Bytes SimPort::read(int count) {
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(std::max(0, count)), rx_.size());
  Bytes out(rx_.begin(), rx_.begin() + static_cast<std::ptrdiff_t>(n));
  rx_.erase(rx_.begin(), rx_.begin() + static_cast<std::ptrdiff_t>(n));
  return out;
}

}  // namespace velmora::sim
