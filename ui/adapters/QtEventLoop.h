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

  // Called after a posted call has run a station handler (a timer's, the
  // port's received data or loss): a processEvents() waiting now returns, so
  // that its caller looks again at what it waits for. Qt's Windows event
  // dispatcher sends posted events before it waits and does not count them
  // as events, so without this a wait ended by such a handler would go on
  // waiting for the next message; elsewhere the wait returns by itself.
  static void endWait();

 private:
  QElapsedTimer clock_;
};

}  // namespace velmora
