#pragma once
// An event loop on virtual time: processEvents() steps to the next due timer
// or scheduled event and delivers it, so a whole time-out runs in
// microseconds. A timer re-armed inside a handler counts from that moment.
#include <functional>
#include <memory>
#include <vector>

#include "platform/EventLoop.h"

namespace velmora::test {

class VirtualLoop : public EventLoop {
 public:
  std::unique_ptr<Timer> createTimer(int intervalMs) override;
  void processEvents() override;
  long long nowMs() const override { return now_; }

  // Runs fn at virtual time atMs (not before now).
  void schedule(long long atMs, std::function<void()> fn);
  // Delivers everything due up to now + ms, then stands at now + ms.
  void runFor(long long ms);
  // Number of events delivered so far.
  long long delivered() const { return delivered_; }

 private:
  friend class VirtualTimer;
  struct Scheduled {
    long long at;
    long long seq;
    std::function<void()> fn;
  };
  bool deliverNext(long long limit);

  long long now_ = 0;
  long long seq_ = 0;
  long long delivered_ = 0;
  std::vector<class VirtualTimer*> timers_;
  std::vector<Scheduled> scheduled_;
};

}  // namespace velmora::test
