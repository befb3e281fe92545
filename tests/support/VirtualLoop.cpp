/*
 * Steps virtual time from one due timer or scheduled call to the next instead of waiting.
 * deliverNext picks the earliest, moves now_ to it and runs it; processEvents does this once,
 * runFor repeats it up to a target time. Timers and scheduled calls draw numbers from the shared
 * seq_, which settles ties in favour of the one set first.
 */
#include "tests/support/VirtualLoop.h"

#include <algorithm>
#include <stdexcept>

namespace velmora::test {

// Enters itself in the loop's timers_ by raw pointer and leaves on destruction, so the loop must
// outlive it.
class VirtualTimer : public Timer {
 public:
  VirtualTimer(VirtualLoop& loop, int interval) : loop_(loop), interval_(interval) {
    loop_.timers_.push_back(this);
  }
  ~VirtualTimer() override {
    auto& v = loop_.timers_;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
  }
  void setInterval(int ms) override {
    interval_ = ms;
    if (enabled_) arm();  // a new interval restarts a running timer
  }
  int interval() const override { return interval_; }
  void setEnabled(bool on) override {
    if (on == enabled_) return;
    enabled_ = on;
    if (on) arm();
  }
  bool enabled() const override { return enabled_; }

  void arm() {
    // At least 1 ms ahead: a repeating timer due at now_ would keep runFor from ever moving on.
    due_ = loop_.now_ + std::max(1, interval_);
    seq_ = loop_.seq_++;
  }
  long long due() const { return due_; }
  long long seq() const { return seq_; }
  void fire() {
    // Armed before the handler runs, so a handler that stops the timer or changes its interval has
    // the last word.
    arm();
    if (onTimer) onTimer();
  }

 private:
  VirtualLoop& loop_;
  int interval_;
  bool enabled_ = false;
  long long due_ = 0;
  long long seq_ = 0;
};

std::unique_ptr<Timer> VirtualLoop::createTimer(int intervalMs) {
  return std::make_unique<VirtualTimer>(*this, intervalMs);
}

void VirtualLoop::schedule(long long atMs, std::function<void()> fn) {
  scheduled_.push_back({std::max(atMs, now_), seq_++, std::move(fn)});
}

bool VirtualLoop::deliverNext(long long limit) {
  VirtualTimer* timer = nullptr;
  for (VirtualTimer* t : timers_) {
    if (!t->enabled()) continue;
    if (!timer || t->due() < timer->due() || (t->due() == timer->due() && t->seq() < timer->seq())) timer = t;
  }
  auto ev = std::min_element(scheduled_.begin(), scheduled_.end(), [](const Scheduled& a, const Scheduled& b) {
    return a.at < b.at || (a.at == b.at && a.seq < b.seq);
  });
  const bool haveEvent = ev != scheduled_.end();
  const bool eventFirst =
      haveEvent && (!timer || ev->at < timer->due() || (ev->at == timer->due() && ev->seq < timer->seq()));
  if (eventFirst) {
    if (ev->at > limit) return false;
    now_ = std::max(now_, ev->at);
    // Moved out and erased before the call, because fn may schedule more and so reallocate
    // scheduled_.
    auto fn = std::move(ev->fn);
    scheduled_.erase(ev);
    ++delivered_;
    fn();
    return true;
  }
  if (!timer || timer->due() > limit) return false;
  now_ = std::max(now_, timer->due());
  ++delivered_;
  timer->fire();
  return true;
}

void VirtualLoop::processEvents() {
  if (!deliverNext(now_ + 24LL * 3600 * 1000)) {
    throw std::logic_error("VirtualLoop: waiting with nothing that could ever happen");
  }
}

void VirtualLoop::runFor(long long ms) {
  const long long target = now_ + ms;
  while (deliverNext(target)) {
  }
  // A handler that itself waits through processEvents can carry now_ past target; time must not
  // run back.
  now_ = std::max(now_, target);
}

}  // namespace velmora::test
