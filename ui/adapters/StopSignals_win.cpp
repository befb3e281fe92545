// Windows: Ctrl+C in the console stands for SIGINT; Ctrl+Break, closing the
// console, logging off and shutting down stand for SIGTERM. The console's
// handler runs on a thread of its own: it notes the event and posts the
// callback to the Qt thread, where the program runs its normal shut-down.
#include <windows.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <atomic>
#include <csignal>
#include <stdexcept>

#include "ui/adapters/QtEventLoop.h"
#include "ui/adapters/StopSignals.h"

namespace velmora {

namespace {

std::atomic<int> g_received{0};
StopSignals* g_current = nullptr;
std::function<void(int)>* g_onStop = nullptr;

BOOL WINAPI noteConsoleEvent(DWORD event) {
  const int signal = event == CTRL_C_EVENT ? SIGINT : SIGTERM;
  int none = 0;
  if (!g_received.compare_exchange_strong(none, signal)) return TRUE;
  if (QCoreApplication* app = QCoreApplication::instance()) {
    QMetaObject::invokeMethod(
        app,
        [] {
          if (g_onStop && *g_onStop) (*g_onStop)(g_received.load());
          QtEventLoop::endWait();
        },
        Qt::QueuedConnection);
  }
  return TRUE;
}

}  // namespace

StopSignals::StopSignals(std::function<void(int)> onStop) : onStop_(std::move(onStop)) {
  if (g_current) throw std::logic_error("stop signals are caught once");
  g_current = this;
  g_onStop = &onStop_;
  SetConsoleCtrlHandler(noteConsoleEvent, TRUE);
}

StopSignals::~StopSignals() {
  SetConsoleCtrlHandler(noteConsoleEvent, FALSE);
  g_onStop = nullptr;
  g_current = nullptr;
}

int StopSignals::received() { return g_received.load(); }

}  // namespace velmora
