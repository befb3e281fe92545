#include "record/MeterTestTotals.h"

#include <algorithm>

namespace velmora {

void MeterTestTotalsBuilder::add(const MeterTestRow& t) {
  Plan& plan = plans_[t.planName];
  PlanYield& y = plan.yield;
  const bool passed = t.verdict == "pass";
  if (t.retest) {
    ++y.retests;
  } else {
    ++y.firstTests;
    y.firstPass += passed;
  }
  auto [it, first] = plan.lastPassed.try_emplace(t.meter, passed);
  if (first) {
    ++y.meters;
    y.passed += passed;
  } else {
    y.passed += static_cast<int>(passed) - static_cast<int>(it->second);
    it->second = passed;
  }
  if (!passed) ++failing_[{t.planName, t.failingStep}];
}

MeterTestTotals MeterTestTotalsBuilder::totals() const {
  MeterTestTotals out;
  for (const auto& [name, plan] : plans_) {
    out.perPlan.push_back(plan.yield);
    out.perPlan.back().plan = name;
  }
  for (const auto& [key, count] : failing_) out.failingSteps.push_back({key.first, key.second, count});
  // What fails most first; equal counts by plan and step.
  std::stable_sort(out.failingSteps.begin(), out.failingSteps.end(),
                   [](const FailingStep& a, const FailingStep& b) { return a.count > b.count; });
  return out;
}

bool meterTestMatches(const RecordFilter& f, const MeterTestRow& t) {
  // Local times sort as texts; "~" comes after every time of the last day.
  if (!f.fromDay.empty() && t.startLocal < f.fromDay) return false;
  return f.toDay.empty() || t.startLocal < f.toDay + "~";
}

}  // namespace velmora
