// The 645 page's example plan for a meter ready to be packed, on the
// simulated line: a meter that refuses a set passes it, and a meter still
// open for programming fails the step that expects the refusal.
#include <gtest/gtest.h>

#include "model/FrmMain.h"
#include "sim/dlt645/Dlt645Meter.h"
#include "station/Plan.h"
#include "station/PlanRunner.h"
#include "tests/support/SimStation.h"

using namespace velmora;
using namespace velmora::test;

namespace {

sim::SimConfig lineWith645Meter(bool refusesSet) {
  sim::Dlt645MeterConfig meter;
  meter.address = "000000000007";
  meter.reading = 51836;
  meter.refusesSet = refusesSet;
  sim::SimConfig config;
  config.devices.emplace_back(sim::modelDevice<sim::Dlt645Meter>("645", meter));
  return config;
}

MeterTest runLockedPlan(SimStation& st) {
  st.dialogs.answerOk = true;  // the address write's confirmation
  const Plan plan = loadPlan(st.f(), std::string(VELMORA_SOURCE_DIR) + "/protocols/dlt645/plans/locked.toml");
  return PlanRunner(st.f(), plan).runMeter("000000000007", 0, false);
}

}  // namespace

TEST(PlanOn645, AMeterThatRefusesASetPassesTheLockedPlan) {
  SimStation st(lineWith645Meter(true));
  const MeterTest t = runLockedPlan(st);
  EXPECT_TRUE(t.passed) << t.failingStep << ": " << t.failingValue;
  const auto* m = st.sim().bus().find<sim::Dlt645Meter>();
  EXPECT_EQ(m->tally().askedText(), "read 2, set address 1");
}

TEST(PlanOn645, AMeterOpenForProgrammingFailsTheStepThatExpectsTheRefusal) {
  SimStation st(lineWith645Meter(false));
  const MeterTest t = runLockedPlan(st);
  EXPECT_FALSE(t.passed);
  EXPECT_EQ(t.failingStep, "programming closed");
  EXPECT_EQ(t.failingValue, "outcome=answered");
}
