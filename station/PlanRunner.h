#pragma once
// Runs a test plan on one meter, or on each checked position of the list
// mode's 25 entries (the rig), as an operator would: through the same
// operator actions as the window's binder and the headless runner, reading
// the same controls. It never reaches into a page's code; the plan names the
// page's controls. Each meter's test ends in one MeterTest, told to the
// window's meterTestListeners (the record, the test page).
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/MeterTest.h"
#include "station/Plan.h"

namespace velmora {

class TFrmMain;

class PlanRunner {
 public:
  // The plan is copied: a plan file changed while a rig runs is read again
  // only by a new runner.
  PlanRunner(TFrmMain& f, Plan plan);
  ~PlanRunner();
  PlanRunner(const PlanRunner&) = delete;
  PlanRunner& operator=(const PlanRunner&) = delete;

  const Plan& plan() const { return plan_; }

  struct Position {
    int position = 0;   // 1..25
    std::string meter;  // the list entry's text
  };
  // With the list mode on ("是否指定表号进行测试"), its checked entries in
  // order; empty otherwise (one meter).
  std::vector<Position> rigPositions() const;
  bool listModeOn() const;

  // Tests one meter: the plan's page is chosen, each step runs with {meter}
  // replaced. Reported to the listeners before it returns.
  MeterTest runMeter(const std::string& meter, int position, bool retest);

  // The rig: runMeter on each position (numbers from the list when numbers
  // is empty, else numbers[i] for the i-th checked position), with the list
  // mode off meanwhile so that each step serves the one meter.
  std::vector<MeterTest> runRig(const std::vector<std::string>& numbers = {});

  // Whether a rig's meter was tested before (a retest); none: no rig meter is one.
  std::function<bool(const std::string& meter)> retestOf;

  // Ends the test under way after its current step (the Esc key, a signal);
  // a stopped test fails as "stopped".
  void stop() { stopRequested_ = true; }
  bool stopRequested() const { return stopRequested_; }

  // Told before each step (checks of the steps done so far in test) and
  // after it; the test page draws from these.
  std::function<void(const MeterTest& test, int stepIndex)> onStepStart;
  std::function<void(const MeterTest& test, int stepIndex, bool passed)> onStepDone;

  static constexpr const char* kStopped = "stopped";

 private:
  bool runStep(const PlanStep& step, int index, const std::string& meter, MeterTest& test);
  bool applySet(const PlanSet& set, const std::string& meter);
  void wait(long long ms);
  bool stopping() const;

  TFrmMain& f_;
  Plan plan_;
  std::size_t listener_ = 0;
  std::optional<std::string> lastOutcome_;
  bool stopRequested_ = false;
};

// A new meter test's id: 32 hex digits, unique across stations and files.
std::string newMeterTestId();

}  // namespace velmora
