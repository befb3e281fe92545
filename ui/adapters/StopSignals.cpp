/*
 * Carries a stop signal out of the handler, where few calls are allowed, into the Qt event loop.
 * The constructor opens the pipe, watches its read end, then installs the handler; the destructor
 * undoes this in reverse. Handler and object meet only in the globals.
 */
#include "ui/adapters/StopSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <array>
#include <cerrno>
#include <stdexcept>

namespace velmora {

namespace {

constexpr std::array<int, 3> kStopSignals{SIGINT, SIGTERM, SIGHUP};

int g_pipe[2] = {-1, -1};
volatile sig_atomic_t g_received = 0;

extern "C" void noteStopSignal(int signal) {
  // write() may change errno, which the interrupted code may be about to read.
  const int saved = errno;
  if (g_received == 0) g_received = signal;
  const char byte = 1;
  // A full pipe already holds a wake-up.
  if (g_pipe[1] >= 0) (void)!::write(g_pipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

StopSignals::StopSignals(std::function<void(int)> onStop) : onStop_(std::move(onStop)) {
  if (g_pipe[0] >= 0) throw std::logic_error("stop signals are caught once");
  // Non-blocking, so the handler can't hang on a full pipe and the drain loop ends at an empty
  // one.
  if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("pipe for stop signals");
  notifier_ = std::make_unique<QSocketNotifier>(g_pipe[0], QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] {
    char buffer[16];
    while (::read(g_pipe[0], buffer, sizeof buffer) > 0) {
    }
    // Once: later signals find the shut-down under way.
    notifier_->setEnabled(false);
    if (onStop_) onStop_(g_received);
  });
  struct sigaction action {};
  action.sa_handler = noteStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int s : kStopSignals) ::sigaction(s, &action, nullptr);
}

StopSignals::~StopSignals() {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  // Done before the pipe closes, so a late signal doesn't write to a closed descriptor.
  for (int s : kStopSignals) ::sigaction(s, &action, nullptr);
  notifier_.reset();
  ::close(g_pipe[0]);
  ::close(g_pipe[1]);
  g_pipe[0] = g_pipe[1] = -1;
}

int StopSignals::received() { return g_received; }

}  // namespace velmora
