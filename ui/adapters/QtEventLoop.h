#pragma once
// Timers and event processing on the Qt event loop of the user-interface
// thread.
#include <QElapsedTimer>

#include "platform/EventLoop.h"

namespace velmora {

class QtEventLoop : public EventLoop {
 public:
  QtEventLoop();
  // Precise, repeating QTimers.
  std::unique_ptr<Timer> createTimer(int intervalMs) override;
  // Blocks until at least one event arrived and delivers what is pending.
  void processEvents() override;
  long long nowMs() const override { return clock_.elapsed(); }

 private:
  QElapsedTimer clock_;
};

}  // namespace velmora
