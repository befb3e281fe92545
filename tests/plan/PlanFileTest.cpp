// Test plans as the line engineer writes them: what a plan means with its
// defaults, and every kind of bad plan refused at its line before anything
// is sent.
#include <gtest/gtest.h>

#include "model/FrmMain.h"
#include "station/Plan.h"
#include "tests/support/StationFixture.h"

using namespace velmora;
using namespace velmora::test;

namespace {

struct PlanStation : StationParts {
  std::unique_ptr<TFrmMain> frm = makeStation(platform);
  Plan parse(const std::string& text) { return parsePlan(*frm, text, "plan"); }
};

}  // namespace

TEST(PlanFile, TheSmallestPlanIsThreeLinesAndChecksTheAnswer) {
  PlanStation st;
  const Plan plan = st.parse("page = \"tsLB\"\n[[step]]\nclick = \"btnReadMeter\"\n");
  EXPECT_EQ(plan.name, "plan");  // the file's name
  EXPECT_EQ(plan.tab, st.frm->pageOf(*st.frm->find("tsLB"))->tab);
  ASSERT_EQ(plan.steps.size(), 1u);
  const PlanStep& s = plan.steps[0];
  EXPECT_EQ(s.name, "btnReadMeter");
  EXPECT_EQ(s.outcome, "answered");
  EXPECT_EQ(s.retries, 0);
  EXPECT_TRUE(s.stopOnFail);
  EXPECT_FALSE(plan.scan);
  EXPECT_EQ(plan.hash.size(), 16u);
  EXPECT_NE(plan.hash, st.parse("page = \"tsLB\"\n[[step]]\nclick = \"btnO\"\n").hash);
}

TEST(PlanFile, StepsKeepTheirOrderSetsTheirsAndPlanDefaultsApply) {
  PlanStation st;
  const Plan plan = st.parse(R"(name = "Water meter final test"
page = "tsLB"
scan = 'WM-(\d{8})'
retries = 2
stop_on_fail = false
[[step]]
name = "address"
set = { edtAddress = "{meter}", ckBroadcast = false, rgpFa = 1 }
click = "btnReadMeter"
wait = 200
[[step.check]]
control = "lblValue"
min = 1000
max = 2000.5
[[step.check]]
control = "lblMType"
equals = "水表"
[[step]]
click = "btnSetValue"
outcome = "timeout"
retries = 0
stop_on_fail = true
check = [{ control = "lblg", matches = '^0x1E' }, { control = "lblValue", max = 5 }]
)");
  EXPECT_EQ(plan.name, "Water meter final test");
  ASSERT_EQ(plan.steps.size(), 2u);
  const PlanStep& a = plan.steps[0];
  ASSERT_EQ(a.sets.size(), 3u);
  EXPECT_EQ(a.sets[0].control, "edtAddress");  // as written, not sorted
  EXPECT_EQ(a.sets[1].control, "ckBroadcast");
  EXPECT_EQ(a.sets[1].kind, PlanSet::Kind::Checked);
  EXPECT_EQ(a.sets[2].kind, PlanSet::Kind::Index);
  EXPECT_EQ(a.waitMs, 200);
  EXPECT_EQ(a.retries, 2);
  EXPECT_FALSE(a.stopOnFail);
  ASSERT_EQ(a.checks.size(), 2u);
  EXPECT_EQ(a.checks[0].limitsText(""), "1000 .. 2000.5");
  EXPECT_EQ(a.checks[1].limitsText(""), "= 水表");
  const PlanStep& b = plan.steps[1];
  EXPECT_EQ(b.name, "btnSetValue");
  EXPECT_EQ(b.outcome, "timeout");
  EXPECT_EQ(b.retries, 0);
  EXPECT_TRUE(b.stopOnFail);
  ASSERT_EQ(b.checks.size(), 2u);
  EXPECT_EQ(b.checks[1].limitsText(""), "<= 5");
  EXPECT_EQ(b.checks[0].limitsText(""), "~ ^0x1E");
}

TEST(PlanFile, TheScanPatternGivesTheMeterNumber) {
  PlanStation st;
  const Plan plan = st.parse("page = \"tsLB\"\nscan = 'WM-(\\d{8})'\n[[step]]\nclick = \"btnReadMeter\"\n");
  EXPECT_EQ(plan.meterOf("WM-00001234"), "00001234");
  EXPECT_EQ(plan.meterOf("SN WM-00001234 V2\r\n"), "00001234");
  EXPECT_EQ(plan.meterOf("WM-123"), std::nullopt);
  EXPECT_EQ(plan.meterOf(""), std::nullopt);
  const Plan plain = st.parse("page = \"tsLB\"\n[[step]]\nclick = \"btnReadMeter\"\n");
  EXPECT_EQ(plain.meterOf("  00001234\n"), "00001234");
  EXPECT_EQ(plain.meterOf(" \n"), std::nullopt);
  EXPECT_EQ(withMeter("{meter}-{meter}x", "12"), "12-12x");
}

struct BadPlan {
  const char* what;
  const char* text;
  int line;
  const char* says;  // a part of the message
};

class PlanRefused : public ::testing::TestWithParam<BadPlan> {};

TEST_P(PlanRefused, AtItsLineWithWhatIsWrong) {
  PlanStation st;
  const BadPlan& bad = GetParam();
  try {
    st.parse(bad.text);
    FAIL() << "taken: " << bad.what;
  } catch (const PlanError& e) {
    EXPECT_EQ(e.line(), bad.line) << e.what();
    EXPECT_NE(std::string(e.what()).find(bad.says), std::string::npos) << e.what();
  }
  // Nothing was sent: the station was not even started.
  EXPECT_TRUE(st.port.writes().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Plans, PlanRefused,
    ::testing::Values(
        BadPlan{"unknown key", "page = \"tsLB\"\n[[step]]\nclick = \"btnReadMeter\"\nclik = 1\n", 4, "unknown key in a step: clik"},
        BadPlan{"unknown top key", "page = \"tsLB\"\nretry = 1\n[[step]]\nclick = \"btnReadMeter\"\n", 2, "unknown key in the plan: retry"},
        BadPlan{"unknown check key", "page = \"tsLB\"\n[[step]]\nclick = \"btnReadMeter\"\n[[step.check]]\ncontrol = \"lblValue\"\nequal = \"1\"\n", 6, "unknown key in a check: equal"},
        BadPlan{"no such control", "page = \"tsLB\"\n[[step]]\nclick = \"btnReadMeterX\"\n", 3, "has no control btnReadMeterX"},
        BadPlan{"another page's control", "page = \"tsLB\"\n[[step]]\n\nclick = \"btnReadMeter\"\n[[step]]\nset = { edtDz = \"1\" }\n", 6, "is on the page ts645"},
        BadPlan{"no such page", "\npage = \"tsXX\"\n[[step]]\nclick = \"btnReadMeter\"\n", 2, "no page tsXX"},
        BadPlan{"regex", "page = \"tsLB\"\n[[step]]\nclick = \"btnReadMeter\"\ncheck = [{ control = \"lblValue\", matches = '(12' }]\n", 4, "does not compile"},
        BadPlan{"scan without a group", "page = \"tsLB\"\nscan = '\\d{8}'\n[[step]]\nclick = \"btnReadMeter\"\n", 2, "exactly one group"},
        BadPlan{"min above max", "page = \"tsLB\"\n[[step]]\nclick = \"btnReadMeter\"\n[[step.check]]\ncontrol = \"lblValue\"\nmin = 10\nmax = 9.5\n", 6, "min 10 is above max 9.5"},
        BadPlan{"two kinds in a check", "page = \"tsLB\"\n[[step]]\nclick = \"btnReadMeter\"\n[[step.check]]\ncontrol = \"lblValue\"\nequals = \"1\"\nmin = 0\n", 5, "one of equals"},
        BadPlan{"a label set", "page = \"tsLB\"\n[[step]]\nset = { lblValue = \"1\" }\n", 3, "cannot be set: lblValue"},
        BadPlan{"a text for a check box", "page = \"tsLB\"\n[[step]]\nset = { ckBroadcast = \"yes\" }\n", 3, "needs true or false"},
        BadPlan{"unknown outcome", "page = \"tsLB\"\n[[step]]\nclick = \"btnReadMeter\"\noutcome = \"ok\"\n", 4, "not ok"},
        BadPlan{"no page", "[[step]]\nclick = \"btnReadMeter\"\n", 1, "needs the page"},
        BadPlan{"no step", "page = \"tsLB\"\n", 1, "no step"},
        BadPlan{"an empty step", "page = \"tsLB\"\n[[step]]\nname = \"x\"\n", 2, "does nothing"},
        BadPlan{"TOML syntax", "page = \"tsLB\"\n[[step]]\nclick = btnReadMeter\n", 3, ""},
        BadPlan{"negative wait", "page = \"tsLB\"\n[[step]]\nwait = -5\n", 3, "wait"}),
    [](const ::testing::TestParamInfo<BadPlan>& info) {
      std::string n;
      for (const char* p = info.param.what; *p; ++p) n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return n;
    });
