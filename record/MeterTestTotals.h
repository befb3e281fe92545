#pragma once
// The meter tests' totals (yield per plan, failing steps by count) built
// from the tests one at a time, oldest first (by seq): the days' tests once,
// then each new test at the cost of a few map look-ups, so the record page
// never reads the days again for one more meter.
#include <map>
#include <string>
#include <utility>

#include "record/MeterTestRecord.h"

namespace velmora {

class MeterTestTotalsBuilder {
 public:
  void add(const MeterTestRow& test);
  MeterTestTotals totals() const;
  bool empty() const { return plans_.empty(); }

 private:
  struct Plan {
    PlanYield yield;
    std::map<std::string, bool> lastPassed;  // per meter: did its last test pass?
  };
  std::map<std::string, Plan> plans_;
  std::map<std::pair<std::string, std::string>, int> failing_;  // (plan, step): failed tests
};

// The test lies in the filter's days (its start, local), as the days of
// meterTests() choose it.
bool meterTestMatches(const RecordFilter& filter, const MeterTestRow& test);

}  // namespace velmora
