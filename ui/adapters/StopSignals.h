#pragma once
// SIGINT, SIGTERM and SIGHUP as a request to stop: the handler only notes the
// signal and writes one byte to a pipe; the callback runs later on the Qt
// thread, where the program runs its normal shut-down.
#include <functional>
#include <memory>

class QSocketNotifier;

namespace velmora {

class StopSignals {
 public:
  // Catches the three signals for the life of the object (one at a time).
  explicit StopSignals(std::function<void(int signal)> onStop);
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // The first stop signal received, 0 before any.
  static int received();
  // What a program stopped by the signal returns: 128 + its number.
  static int exitStatus(int signal) { return 128 + signal; }

 private:
  std::function<void(int)> onStop_;
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace velmora
