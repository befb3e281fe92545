#pragma once
// Timers and event processing. Waits in the station loop on processEvents()
// until the timer they wait on is disabled, so every other event (ticks,
// received data, clicks) runs nested inside the wait.
#include <functional>
#include <memory>

namespace velmora {

class Timer {
 public:
  virtual ~Timer() = default;
  virtual void setInterval(int ms) = 0;
  virtual int interval() const = 0;
  // Enabling an enabled timer does not restart it; disabling stops it.
  virtual void setEnabled(bool on) = 0;
  virtual bool enabled() const = 0;
  std::function<void()> onTimer;
};

class EventLoop {
 public:
  virtual ~EventLoop() = default;
  // A repeating timer, disabled, with the given interval.
  virtual std::unique_ptr<Timer> createTimer(int intervalMs) = 0;
  // Delivers the pending events, waiting for at least one when none is pending.
  virtual void processEvents() = 0;
  // Milliseconds on the loop's monotonic clock (virtual in tests).
  virtual long long nowMs() const = 0;
};

}  // namespace velmora
