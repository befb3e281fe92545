// The figures the pty benchmark prints from its timed runs.
#include <gtest/gtest.h>

#include <vector>

#include "bench/SampleStats.h"

using velmora::bench::oddRuns;
using velmora::bench::stats;

namespace {

// The runs are given in the order they were taken, not sorted.
struct StatsCase {
  std::vector<double> runs;
  double min, median, max;
};

}  // namespace

TEST(BenchStats, MedianIsTheMiddleRunOrTheMeanOfTheTwoMiddleOnes) {
  // In 5, 50, 7 the middle element as given is the largest, so only a sorted median yields 7; four
  // runs give (2 + 3) / 2 = 2.5.
  const std::vector<StatsCase> cases = {
      {{30.0, 10.0}, 10.0, 20.0, 30.0},  // two runs: not the larger one
      {{5.0, 50.0, 7.0}, 5.0, 7.0, 50.0},
      {{4.0, 1.0, 3.0, 2.0}, 1.0, 2.5, 4.0},
      {{9.0}, 9.0, 9.0, 9.0},
  };
  for (const StatsCase& c : cases) {
    const auto s = stats(c.runs);
    EXPECT_DOUBLE_EQ(s.min, c.min);
    EXPECT_DOUBLE_EQ(s.median, c.median);
    EXPECT_DOUBLE_EQ(s.max, c.max);
  }
}

TEST(BenchStats, RunCountsAreOdd) {
  // An even count goes up by one, 0 included, so one run is always the middle.
  for (const auto& [asked, taken] : std::vector<std::pair<int, int>>{{0, 1}, {1, 1}, {2, 3}, {3, 3}, {20, 21}}) {
    EXPECT_EQ(oddRuns(asked), taken) << asked;
  }
}
