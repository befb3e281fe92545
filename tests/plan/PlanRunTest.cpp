// Test plans run on the simulated line, on virtual time: a good meter passes
// every kind of check and a meter with one fault fails exactly the step that
// looks for it; a rig of 25 gives exactly its bad meters' FAILs; a scanned
// number becomes the meter's address and is read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "model/FrmMain.h"
#include "sim/internal/InternalMeter.h"
#include "station/Plan.h"
#include "station/PlanRunner.h"
#include "tests/support/PlanRig.h"
#include "tests/support/SimStation.h"

using namespace velmora;
using namespace velmora::test;

namespace {

// Every kind of check on the internal page: a number within limits, texts
// that must be equal, a pattern, and the exchange's outcome (the default).
const std::string kFinalTest =
    std::string("name = \"VM-W20 final test\"\npage = \"tsLB\"\n") +
    readStep(R"({ control = "lblValue", min = 1000, max = 9999 }, { control = "lblMType", equals = "水表" },
  { control = "edtAddress", equals = "{meter}" })") +
    kCloseValveSteps + kOpenValveStep + R"([[step]]
name = "self-test"
set = { rgpType = 1, rgLBTestMode = 1, cbxTest = true }
wait = 1500
[[step]]
name = "wheels"
set = { cbxTest = false }
check = [{ control = "lblg", matches = '^0x1E ' }]
)" + kSetReadingStep;

struct PlanOnSim {
  explicit PlanOnSim(const sim::SimConfig& meters) : st(meters) {
    st.dialogs.answerOk = true;  // the set commands' confirmations
  }
  Plan plan(const std::string& text = kFinalTest) { return parsePlan(st.f(), text, "final"); }
  SimStation st;
};

struct Fault {
  const char* what;
  void (*spoil)(sim::InternalMeterConfig&);
  const char* failingStep;
  const char* measured;
};

class OneFaultyMeter : public ::testing::TestWithParam<Fault> {};

}  // namespace

TEST_P(OneFaultyMeter, FailsTheStepThatLooksForItAndTheGoodOnePasses) {
  const Fault& fault = GetParam();
  PlanOnSim p(rigMeters(2, [&fault](int position, sim::InternalMeterConfig& m) {
    if (position == 2) fault.spoil(m);
  }));
  std::vector<MeterTest> told;
  p.st.f().meterTestListeners.push_back([&told](const MeterTest& t) { told.push_back(t); });
  PlanRunner runner(p.st.f(), p.plan());

  const MeterTest good = runner.runMeter("00000001", 0, false);
  EXPECT_TRUE(good.passed) << good.failingStep << ": " << good.failingValue;
  EXPECT_EQ(good.failingStep, "");
  // Every check ran: three on the read, one per exchange, the valve, the wheels.
  EXPECT_EQ(good.checks.size(), 10u);

  const MeterTest failed = runner.runMeter("00000002", 0, false);
  EXPECT_FALSE(failed.passed);
  EXPECT_EQ(failed.failingStep, fault.failingStep);
  EXPECT_EQ(failed.failingValue, fault.measured);
  // The failure stopped the plan: nothing after the failing step ran.
  ASSERT_FALSE(failed.checks.empty());
  EXPECT_EQ(failed.checks.back().stepName, fault.failingStep);
  EXPECT_TRUE(std::any_of(failed.checks.begin(), failed.checks.end(),
                          [&](const MeterCheck& c) { return c.stepName == fault.failingStep && !c.passed; }));

  ASSERT_EQ(told.size(), 2u);
  EXPECT_EQ(told[1].id, failed.id);
  EXPECT_NE(told[0].id, told[1].id);
  EXPECT_EQ(told[1].planName, "VM-W20 final test");
  EXPECT_EQ(p.st.f().state.CurrentMeterTest, "");
}

INSTANTIATE_TEST_SUITE_P(
    Checks, OneFaultyMeter,
    ::testing::Values(
        Fault{"wrong_reading", [](sim::InternalMeterConfig& m) { m.reading = 17; }, "read", "lblValue=17"},
        Fault{"silent", [](sim::InternalMeterConfig& m) { m.faults.silentEvery = 1; }, "read", "outcome=timeout"},
        Fault{"stuck_valve", [](sim::InternalMeterConfig& m) { m.stuckValve = true; }, "valve closed",
              "lblMStatus=正常"},
        Fault{"stuck_wheel", [](sim::InternalMeterConfig& m) { m.stuckWheel = 7; }, "wheels",
              "lblg=0x07 7.00-7.25"},
        Fault{"refuses_a_set", [](sim::InternalMeterConfig& m) { m.refusesSet = true; }, "set reading",
              "outcome=timeout"}),
    [](const ::testing::TestParamInfo<Fault>& info) { return std::string(info.param.what); });

TEST(PlanRun, ARigOf25WithThreeBadMetersGivesExactlyThoseThreeFails) {
  PlanOnSim p(rigMeters(25, [](int position, sim::InternalMeterConfig& m) {
    if (position == 4) m.reading = 0;
    if (position == 12) m.stuckValve = true;
    if (position == 20) m.stuckWheel = 2;
  }));
  TFrmMain& f = p.st.f();
  checkRigPositions(f);
  for (int i = 0; i < 25; ++i) ASSERT_EQ(f.cklbMeterList.items()[static_cast<std::size_t>(i)], rigAddress(i + 1));
  PlanRunner runner(f, p.plan());
  ASSERT_EQ(runner.rigPositions().size(), 25u);

  const std::vector<MeterTest> rig = runner.runRig();
  ASSERT_EQ(rig.size(), 25u);
  std::map<int, std::string> fails;
  for (const MeterTest& t : rig) {
    EXPECT_EQ(t.meter, rigAddress(t.position));
    if (!t.passed) fails[t.position] = t.failingStep + " " + t.failingValue;
  }
  EXPECT_EQ(fails, (std::map<int, std::string>{{4, "read lblValue=0"},
                                               {12, "valve closed lblMStatus=正常"},
                                               {20, "wheels lblg=0x18 2.00-2.25"}}));
  // Each meter was asked only its own test: the list mode was off during the
  // rig (a read would have served all 25) and is on again after it.
  for (int i = 0; i < 25; ++i) {
    const auto& asked = p.st.sim().bus().device(static_cast<std::size_t>(i)).tally().asked;
    const int reads = asked.count("read") ? asked.at("read") : 0;
    EXPECT_EQ(reads, i == 3 ? 1 : 2) << rigAddress(i + 1);
  }
  EXPECT_TRUE(f.ckAssignSelectedMeterList.checked());
}

TEST(PlanRun, AScannedNumberIsWrittenAsTheAddressAndReadBack) {
  PlanOnSim p(rigMeters(1));
  const Plan plan = p.plan(R"(page = "tsLB"
scan = 'WM-(\d{8})'
[[step]]
name = "read at the factory address"
set = { ckBroadcast = true }
click = "btnReadMeter"
[[step]]
name = "write the number"
set = { edtAddress = "{meter}" }
click = "btnSetAddress"
[[step]]
name = "read back"
set = { ckBroadcast = false, edtAddress = "{meter}" }
click = "btnReadMeter"
check = [{ control = "edtAddress", equals = "{meter}" }, { control = "lblValue", equals = "1234" }]
)");
  EXPECT_EQ(plan.meterOf("WM-1234"), std::nullopt);  // refused: nothing to run
  const auto meter = plan.meterOf("WM-12345678\r");
  ASSERT_EQ(meter, "12345678");
  PlanRunner runner(p.st.f(), plan);
  const MeterTest t = runner.runMeter(*meter, 0, false);
  EXPECT_TRUE(t.passed) << t.failingStep << ": " << t.failingValue;
  const auto* m = dynamic_cast<const sim::InternalMeter*>(&p.st.sim().bus().device(0));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(sim::addressText(m->address()), "12345678");
  EXPECT_EQ(m->tally().askedText(), "read 2, set address 1");
}

TEST(PlanRun, ARetryRunsTheStepAgainAndStopOnFailFalseGoesOn) {
  // The 2nd, 4th... request goes unanswered.
  const auto flaky = [](int, sim::InternalMeterConfig& m) { m.faults.silentEvery = 2; };
  PlanOnSim p(rigMeters(1, flaky));
  const Plan plan = p.plan(R"(page = "tsLB"
stop_on_fail = false
[[step]]
name = "first"
set = { ckBroadcast = false, edtAddress = "00000001" }
click = "btnReadMeter"
[[step]]
name = "second"
click = "btnReadMeter"
[[step]]
name = "third"
click = "btnReadMeter"
retries = 1
[[step]]
name = "fourth"
click = "btnReadMeter"
)");
  PlanRunner runner(p.st.f(), plan);
  const MeterTest t = runner.runMeter("00000001", 0, false);
  // Requests: 1 ok, 2 silent (second fails, the plan goes on), 3 ok, 4 silent.
  EXPECT_FALSE(t.passed);
  EXPECT_EQ(t.failingStep, "second");
  std::vector<std::string> steps;
  for (const MeterCheck& c : t.checks) steps.push_back(c.stepName + (c.passed ? " pass" : " fail"));
  EXPECT_EQ(steps, (std::vector<std::string>{"first pass", "second fail", "third pass", "fourth fail"}));

  PlanOnSim q(rigMeters(1, flaky));
  const Plan retried = q.plan(R"(page = "tsLB"
[[step]]
set = { ckBroadcast = false, edtAddress = "00000001" }
click = "btnReadMeter"
[[step]]
name = "retried"
click = "btnReadMeter"
retries = 1
)");
  PlanRunner second(q.st.f(), retried);
  const MeterTest r = second.runMeter("00000001", 0, false);
  EXPECT_TRUE(r.passed) << r.failingStep;
  EXPECT_EQ(q.st.sim().bus().device(0).tally().asked.at("read"), 3);
}

TEST(PlanRun, AStopEndsTheTestAfterItsStepAsStopped) {
  PlanOnSim p(rigMeters(1));
  PlanRunner runner(p.st.f(), p.plan());
  runner.onStepDone = [&runner](const MeterTest&, int index, bool) {
    if (index == 1) runner.stop();
  };
  const MeterTest t = runner.runMeter("00000001", 0, false);
  EXPECT_FALSE(t.passed);
  EXPECT_TRUE(t.stopped);
  EXPECT_EQ(t.failingStep, PlanRunner::kStopped);
  EXPECT_EQ(t.checks.back().stepName, "close valve");
}
