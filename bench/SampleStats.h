#pragma once
// Smallest, middle and largest of a benchmark's timed runs. The median of an
// even count is the mean of the two middle runs; the benchmarks take an odd
// count, so the median is one run that was measured.
#include <algorithm>
#include <cstddef>
#include <vector>

namespace velmora::bench {

struct Stats {
  double min = 0, median = 0, max = 0;
};

inline Stats stats(std::vector<double> v) {
  if (v.empty()) return {};
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  const double median = n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  return {v.front(), median, v.back()};
}

// The odd count of runs at least n.
inline int oddRuns(int n) { return std::max(1, n) | 1; }

}  // namespace velmora::bench
