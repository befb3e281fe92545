#pragma once
// The clocks the benchmarks read: the calling thread's CPU time (what a
// window's thread spends, whatever the other threads do), the process's CPU
// time (all its threads) and the monotonic wall clock.
#include <time.h>

namespace velmora::bench {

inline double clockUs(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

inline double clockMs(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

inline double threadCpuUs() { return clockUs(CLOCK_THREAD_CPUTIME_ID); }
inline double wallUs() { return clockUs(CLOCK_MONOTONIC); }
inline double processCpuMs() { return clockMs(CLOCK_PROCESS_CPUTIME_ID); }
inline double monotonicMs() { return clockMs(CLOCK_MONOTONIC); }

}  // namespace velmora::bench
