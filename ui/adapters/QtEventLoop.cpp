#include "ui/adapters/QtEventLoop.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QTimer>
#include <algorithm>

namespace velmora {

namespace {

class QtTimer : public Timer {
 public:
  explicit QtTimer(int intervalMs) {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setSingleShot(false);
    timer_.setInterval(std::max(1, intervalMs));
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { onTimeout(); });
  }
  ~QtTimer() override { timer_.stop(); }

  // As with the window toolkit's timers, a new interval restarts a running timer.
  void setInterval(int ms) override { timer_.setInterval(std::max(1, ms)); }
  int interval() const override { return timer_.interval(); }
  void setEnabled(bool on) override {
    if (on && !timer_.isActive()) timer_.start();
    if (!on) timer_.stop();
  }
  bool enabled() const override { return timer_.isActive(); }

 private:
  // Qt never activates a timer again while its own timeout is still being
  // delivered. The handlers here wait in nested event processing (a tick
  // that sends a request), and a later tick must still be able to run inside
  // that wait, so the handler runs from a posted call and the timeout returns
  // at once. A timer disabled before the call runs does not fire.
  void onTimeout() {
    if (posted_) return;
    posted_ = true;
    QMetaObject::invokeMethod(
        &timer_,
        [this] {
          posted_ = false;
          if (timer_.isActive() && onTimer) onTimer();
          QtEventLoop::endWait();
        },
        Qt::QueuedConnection);
  }

  QTimer timer_;
  bool posted_ = false;
};

}  // namespace

QtEventLoop::QtEventLoop() { clock_.start(); }

std::unique_ptr<Timer> QtEventLoop::createTimer(int intervalMs) { return std::make_unique<QtTimer>(intervalMs); }

void QtEventLoop::processEvents() { QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents); }

void QtEventLoop::endWait() {
#ifdef _WIN32
  if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) dispatcher->interrupt();
#endif
}

}  // namespace velmora
