// Ten minutes of the automatic cycle on every page against a meter that
// stays silent, answers late, twice or with a damaged check value on a
// fixed schedule: the page's counters, the traffic monitor and the
// exchanges' outcomes must agree exactly with what the meter did.
#include <gtest/gtest.h>

#include <algorithm>

#include "model/FrmMain.h"
#include "model/OperatorActions.h"
#include "sim/SimConfigText.h"
#include "tests/support/SimStation.h"

namespace velmora::sim::test {
namespace {

using namespace velmora::test;

struct SoakPage {
  const char* name;
  int tab;
  const char* meter;      // the meter's description, without its faults
  const char* countsName; // the page's counters; empty: the page keeps none
  friend void PrintTo(const SoakPage& p, std::ostream* os) { *os << p.name; }
};

// With "间隔时间S" 3 the period is 3000 ms and the time-out 2800 ms from the
// end of the settle wait; at 9600 baud a late answer sent 2870 ms after the
// request ends lands after the time-out and before the next tick, both
// copies of a duplicated one too (10 ms apart).
const char* const kFaults = ",silent=5,late=7,latems=2870,duplicate=4,duplicategap=10,corrupt=3";

long long countLines(const TFrmMain& f, const std::string& suffix) {
  const auto& lines = f.Memo3.lines();
  return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
    return l.size() >= suffix.size() && l.compare(l.size() - suffix.size(), suffix.size(), suffix) == 0;
  });
}

const CounterPair* countersOf(TFrmMain& f, const std::string& name) {
  for (const ProtocolPage& p : f.pages) {
    if (p.counts && name == p.countsName) return p.counts;
  }
  return nullptr;
}

class Soak : public ::testing::TestWithParam<SoakPage> {};

TEST_P(Soak, CountersMonitorAndOutcomesEqualWhatTheMeterSent) {
  const SoakPage& page = GetParam();
  SimConfig config;
  std::string error;
  ASSERT_TRUE(parseConfigText(std::string("meter ") + page.meter + kFaults + "\n", InternalMeterConfig{}, config, error))
      << error;
  SimStation st(config);
  TFrmMain& f = st.f();
  long long outcomes = 0, answered = 0;
  f.outcomeListeners.push_back([&](const ExchangeOutcome& o) {
    ++outcomes;
    if (o.verdict == ExchangeVerdict::Answered) ++answered;
  });

  ASSERT_TRUE(operatorAction::choose(f, f.rgpBaud, 3));  // 9600
  operatorAction::setChecked(f, f.ckLogOKMeterRead, true);
  operatorAction::setChecked(f, f.ckLogErrorMeterRead, true);
  operatorAction::setChecked(f, f.ckClearMemoWhenLog1000, false);
  if (page.tab != 0) operatorAction::choosePage(f, page.tab);
  operatorAction::setValue(f, f.setTime, 3);
  operatorAction::setChecked(f, f.cbxTest, true);
  st.loop.runFor(10 * 60 * 1000);
  operatorAction::setChecked(f, f.cbxTest, false);
  st.loop.runFor(5000);

  const SimTally sent = st.sim().bus().tally();
  ASSERT_GE(sent.requests, 190);
  // Every kind of fault happened.
  EXPECT_LT(sent.goodAnswers, sent.answers);
  EXPECT_LT(sent.answers, sent.requests);

  EXPECT_EQ(outcomes, sent.requests);
  EXPECT_EQ(answered, sent.goodAnswers);
  EXPECT_EQ(countLines(f, " 读表成功"), sent.goodAnswers);
  EXPECT_EQ(countLines(f, " 读表失败"), sent.requests - sent.goodAnswers);
  if (*page.countsName) {
    const CounterPair* counts = countersOf(f, page.countsName);
    ASSERT_NE(counts, nullptr);
    EXPECT_EQ(counts->Total, sent.requests);
    EXPECT_EQ(counts->Ok, sent.goodAnswers);
  }
}

INSTANTIATE_TEST_SUITE_P(
    EveryPage, Soak,
    ::testing::Values(SoakPage{"Internal", 0, "00000001", "InternalCounts"},
                      SoakPage{"Dlt645", 1, "645:000000000000", "Dlt645Counts"},
                      SoakPage{"Cjt188", 2, "188:00000805000001", "Cjt188Counts"},
                      SoakPage{"Frm01", 3, "frm01:0001", "Frm01Counts"},
                      SoakPage{"Modbus", 4, "modbus:1", ""}),
    [](const ::testing::TestParamInfo<SoakPage>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace velmora::sim::test
