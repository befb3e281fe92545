// Meter tests in the production record, on the simulated line: a rig of 25
// with three bad meters gives 25 meter-test rows with their checks, every
// exchange of a test names it, a retest is marked and the totals give the
// yield per plan (first tests only) and the failing steps by count; the
// export writes the tests.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

#include "platform/Version.h"
#include "protocols/internal/InternalControls.h"
#include "model/FrmMain.h"
#include "record/MeterTestRecord.h"
#include "record/ProductionRecord.h"
#include "record/RecordCsv.h"
#include "record/RecordDatabase.h"
#include "station/PlanRunner.h"
#include "tests/store/TempFolder.h"
#include "tests/support/PlanRig.h"
#include "tests/support/SimStation.h"

using namespace velmora;
using namespace velmora::test;

namespace {

const std::string kPlan = std::string("name = \"read and valve\"\npage = \"tsLB\"\n") +
                          readStep(R"({ control = "lblValue", min = 1000, max = 9999 })") + kCloseValveSteps;

// Position 7 reads too little, the valves of 9 and 21 do not move.
sim::SimConfig rig() {
  return rigMeters(25, [](int position, sim::InternalMeterConfig& m) {
    if (position == 7) m.reading = 3;
    if (position == 9 || position == 21) m.stuckValve = true;
  });
}

struct RecordedRig : ::testing::Test {
  RecordedRig() : st(rig()) {
    ProductionRecord::Options o;
    o.path = folder / "velmora-record.sqlite";
    o.stationId = "line-3";
    o.utcOffset = [](const LocalDateTime&) { return 480; };
    record = std::make_unique<ProductionRecord>(st.f(), o);
    st.dialogs.answerOk = true;
    checkRigPositions(st.f());
  }
  RecordDatabase& db() {
    record->flush();
    if (!reader) reader = record->openReader();
    return *reader;
  }
  TempFolder folder;
  SimStation st;
  std::unique_ptr<ProductionRecord> record;
  std::unique_ptr<RecordDatabase> reader;
};

}  // namespace

TEST_F(RecordedRig, EveryMeterTestHasItsRowItsChecksAndItsExchanges) {
  PlanRunner runner(st.f(), parsePlan(st.f(), kPlan, "plan"));
  const std::vector<MeterTest> tests = runner.runRig();
  ASSERT_EQ(tests.size(), 25u);

  const std::vector<MeterTestRow> rows = meterTests(db(), {});
  ASSERT_EQ(rows.size(), 25u);
  std::map<int, std::string> failed;
  std::set<std::string> ids;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const MeterTestRow& r = rows[i];
    const MeterTest& t = tests[i];
    EXPECT_EQ(r.testId, t.id);
    ids.insert(r.testId);
    EXPECT_EQ(r.stationId, "line-3");
    EXPECT_EQ(r.planName, "read and valve");
    EXPECT_EQ(r.planHash, runner.plan().hash);
    EXPECT_EQ(r.page, "tsLB");
    EXPECT_EQ(r.meter, rigAddress(r.rigPosition));
    EXPECT_EQ(r.rigPosition, static_cast<int>(i) + 1);
    EXPECT_FALSE(r.retest);
    EXPECT_EQ(r.stationVersion, stationVersion());
    if (r.verdict != "pass") failed[r.rigPosition] = r.failingStep + " " + r.failingValue;

    const std::vector<MeterCheckRow> checks = meterChecks(db(), r.testId);
    ASSERT_EQ(checks.size(), t.checks.size());
    for (std::size_t k = 0; k < checks.size(); ++k) {
      EXPECT_EQ(checks[k].step, t.checks[k].step);
      EXPECT_EQ(checks[k].control, t.checks[k].control);
      EXPECT_EQ(checks[k].value, t.checks[k].value);
      EXPECT_EQ(checks[k].limits, t.checks[k].limits);
      EXPECT_EQ(checks[k].outcome, t.checks[k].passed ? "pass" : "fail");
    }
    // Three exchanges for a whole test, one for a meter that failed its read.
    EXPECT_EQ(meterTestExchanges(db(), r.testId).size(), r.rigPosition == 7 ? 1u : 3u) << r.meter;
  }
  EXPECT_EQ(ids.size(), 25u);
  EXPECT_EQ(failed, (std::map<int, std::string>{
                        {7, "read lblValue=3"}, {9, "valve closed lblMStatus=正常"}, {21, "valve closed lblMStatus=正常"}}));
  // Every exchange of the rig belongs to a test; none was left without one.
  std::int64_t inTests = 0;
  for (const MeterTestRow& r : rows) inTests += static_cast<std::int64_t>(meterTestExchanges(db(), r.testId).size());
  EXPECT_EQ(db().count({}), inTests);
}

TEST_F(RecordedRig, TotalsGiveTheFirstPassYieldPerPlanAndWhatFailsMost) {
  Plan plan = parsePlan(st.f(), kPlan, "plan");
  {
    PlanRunner runner(st.f(), plan);
    runner.runRig();
  }
  // Meter 1 is tested again, as a retest: the first-pass yield leaves it out.
  st.f().ckAssignSelectedMeterList.setChecked(false);
  {
    PlanRunner runner(st.f(), plan);
    EXPECT_TRUE(runner.runMeter(rigAddress(1), 0, true).passed);
  }
  // A meter that failed is tested again and fails again: still one failing meter more, not a new one.
  {
    PlanRunner runner(st.f(), plan);
    EXPECT_FALSE(runner.runMeter(rigAddress(9), 0, true).passed);
  }
  Plan other = parsePlan(st.f(), "name = \"read only\"\npage = \"tsLB\"\n[[step]]\nname = \"read\"\nset = { edtAddress = \"{meter}\" }\nclick = \"btnReadMeter\"\n", "x");
  {
    PlanRunner runner(st.f(), other);
    EXPECT_TRUE(runner.runMeter(rigAddress(2), 0, false).passed);
  }
  const MeterTestTotals totals = meterTestTotals(db(), {});
  ASSERT_EQ(totals.perPlan.size(), 2u);
  const PlanYield& a = totals.perPlan[0];
  EXPECT_EQ(a, (PlanYield{"read and valve", 25, 25, 22, 2, 22}));
  EXPECT_DOUBLE_EQ(a.yieldPercent(), 88.0);
  EXPECT_EQ(totals.perPlan[1], (PlanYield{"read only", 1, 1, 1, 0, 1}));
  EXPECT_EQ(totals.failingSteps, (std::vector<FailingStep>{{"read and valve", "valve closed", 3},
                                                             {"read and valve", "read", 1}}));
  // Another day's tests are not counted.
  RecordFilter tomorrow;
  tomorrow.fromDay = tomorrow.toDay = "2099-01-01";
  EXPECT_TRUE(meterTestTotals(db(), tomorrow).perPlan.empty());
}

TEST_F(RecordedRig, TheExportWritesOneLinePerTestWithItsChecks) {
  PlanRunner runner(st.f(), parsePlan(st.f(), kPlan, "plan"));
  runner.runRig();
  std::ostringstream csv;
  EXPECT_EQ(writeMeterTestCsv(db(), {}, csv), 25);
  const std::string text = csv.str();
  EXPECT_EQ(text.rfind("\xEF\xBB\xBFseq,test_id,station_id,plan_name,plan_hash,page,meter,rig_position,", 0), 0u);
  // Meter 7: its number kept as text, its failing step, its one check.
  EXPECT_NE(text.find(",tsLB,\"=\"\"00000007\"\"\",7,"), std::string::npos) << text.substr(0, 600);
  // Then whether it was a retest, the station's version that ran it, and its checks.
  EXPECT_NE(text.find(",fail,read,lblValue=3,0," + std::string(stationVersion()) +
                      ",\"1 read: outcome=answered (answered) pass\n1 read: lblValue=3 (1000 .. 9999) fail\"\r\n"),
            std::string::npos);
}

// The exchange records' CSV names each exchange's meter test in its last
// column, so that a spreadsheet joins it to the tests' CSV; an exchange of
// no test leaves it empty.
TEST_F(RecordedRig, TheRecordsExportNamesTheMeterTestOfEachExchange) {
  PlanRunner runner(st.f(), parsePlan(st.f(), kPlan, "plan"));
  const std::vector<MeterTest> tests = runner.runRig();
  st.f().ckAssignSelectedMeterList.setChecked(false);
  internalControls(st.f()).edtAddress.setText(rigAddress(3));
  st.f().click(internalControls(st.f()).btnReadMeter);
  st.loop.runFor(3000);

  std::ostringstream csv;
  const long long written = writeRecordCsv(db(), {}, csv);
  const std::string text = csv.str();
  std::vector<std::string> lines;
  for (std::size_t at = 3, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2) {
    lines.push_back(text.substr(at, end - at));
  }
  ASSERT_EQ(static_cast<long long>(lines.size()), written + 1);
  ASSERT_EQ(lines.front().substr(lines.front().rfind(',') + 1), "meter_test");
  // Test ids are hex digits: the column is the text after the last comma.
  std::map<std::string, std::size_t> perTest;
  for (std::size_t i = 1; i < lines.size(); ++i) ++perTest[lines[i].substr(lines[i].rfind(',') + 1)];
  std::map<std::string, std::size_t> wanted{{"", 1}};  // the read outside the plan
  for (const MeterTest& t : tests) wanted[t.id] = meterTestExchanges(db(), t.id).size();
  EXPECT_EQ(perTest, wanted);
}
