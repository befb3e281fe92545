// A day of the automatic cycle on every page, with the settle time and on
// the faster line, against a meter that stays silent, answers late, twice,
// with a damaged check value or behind noise on a fixed schedule: the
// page's counters, the traffic monitor, the exchanges' outcomes and the
// production record must agree exactly with what the meter did.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>

#include "model/FrmMain.h"
#include "model/OperatorActions.h"
#include "sim/ProtocolModels.h"
#include "sim/SimConfigText.h"
#include "tests/support/SimStation.h"
#ifdef VELMORA_SOAK_RECORD
#include "record/ProductionRecord.h"
#include "record/RecordDatabase.h"
#include "record/RecordWriter.h"
#include "tests/store/TempFolder.h"
#endif

namespace velmora::sim::test {
namespace {

using namespace velmora::test;

// A day of virtual time; under the address sanitizer, which makes each
// exchange some twenty times dearer, two hours.
#if defined(__SANITIZE_ADDRESS__)
constexpr long long kSoakMs = 2LL * 60 * 60 * 1000;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr long long kSoakMs = 2LL * 60 * 60 * 1000;
#else
constexpr long long kSoakMs = 24LL * 60 * 60 * 1000;
#endif
#else
constexpr long long kSoakMs = 24LL * 60 * 60 * 1000;
#endif

// A page and its meter, as the page's folder under sim/ gives them.
struct SoakPage {
  const char* page;   // its tab control
  const char* meter;  // the meter's description, without its faults
};

struct SoakCase {
  SoakPage page;
  bool fastLine;
  friend void PrintTo(const SoakCase& c, std::ostream* os) { *os << c.page.page << (c.fastLine ? " fast" : ""); }
};

// With "间隔时间S" 3 the period is 3000 ms and the time-out 2800 ms (from the
// end of the settle wait, or on the faster line from the write); at 9600
// baud a late answer sent 2870 ms after the request ends lands after the
// time-out and before the next tick, both copies of a duplicated one too
// (10 ms apart). Every answer comes behind noise holding bytes of answer
// headers ("SS", 53H) and in two bursts 2 ms apart (less than the 3.5
// characters that end a Modbus frame).
const char* const kFaults =
    ",silent=5,late=7,latems=2870,duplicate=4,duplicategap=10,corrupt=3,noise=00FF5353E0,split=2,splitgap=2";

long long countLines(const TFrmMain& f, const std::string& suffix) {
  const auto& lines = f.Memo3.lines();
  return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
    return l.size() >= suffix.size() && l.compare(l.size() - suffix.size(), suffix.size(), suffix) == 0;
  });
}

class Soak : public ::testing::TestWithParam<SoakCase> {};

TEST_P(Soak, CountersMonitorOutcomesAndRecordsEqualWhatTheMeterSent) {
  const SoakCase& c = GetParam();
  const SoakPage& page = c.page;
  SimConfig config;
  std::string error;
  ASSERT_TRUE(parseConfigText(std::string("meter ") + page.meter + kFaults + "\n", InternalMeterConfig{}, config, error))
      << error;
  SimStation st(config);
  TFrmMain& f = st.f();
#ifdef VELMORA_SOAK_RECORD
  TempFolder folder;
  ProductionRecord::Options options;
  options.path = folder / "velmora-record.sqlite";
  options.stationId = "soak";
  options.utcOffset = [](const LocalDateTime&) { return 480; };
  auto record = std::make_unique<ProductionRecord>(f, options);
#endif
  std::map<ExchangeVerdict, long long> outcomes;
  long long protocolOfOthers = 0;
  f.outcomeListeners.push_back([&](const ExchangeOutcome& o) { ++outcomes[o.verdict]; });

  ASSERT_TRUE(operatorAction::choose(f, f.rgpBaud, 3));  // 9600
  operatorAction::setChecked(f, f.ckLogOKMeterRead, true);
  operatorAction::setChecked(f, f.ckLogErrorMeterRead, true);
  operatorAction::setChecked(f, f.ckClearMemoWhenLog1000, false);
  operatorAction::setChecked(f, f.ckFastLine, c.fastLine);
  int tab = -1;
  for (int i = 0; i < f.tabCount(); ++i) {
    if (f.page(i)->name() == page.page) tab = i;
  }
  ASSERT_GE(tab, 0) << page.page;
  operatorAction::choosePage(f, tab);
  const int protocol = f.pageForTab(tab)->protocol;
  f.outcomeListeners.push_back([&](const ExchangeOutcome& o) { protocolOfOthers += o.protocol != protocol; });
  operatorAction::setValue(f, f.setTime, 3);
  operatorAction::setChecked(f, f.cbxTest, true);
  st.loop.runFor(kSoakMs);
  operatorAction::setChecked(f, f.cbxTest, false);
  st.loop.runFor(5000);

  const SimTally sent = st.sim().bus().tally();
  ASSERT_GE(sent.requests, kSoakMs / 3000 - 2);
  // Every kind of fault happened.
  EXPECT_LT(sent.goodAnswers, sent.answers);
  EXPECT_LT(sent.answers, sent.requests);

  long long total = 0;
  for (const auto& [verdict, n] : outcomes) total += n;
  EXPECT_EQ(total, sent.requests);
  EXPECT_EQ(outcomes[ExchangeVerdict::Answered], sent.goodAnswers);
  EXPECT_EQ(protocolOfOthers, 0);
  EXPECT_EQ(countLines(f, " 读表成功"), sent.goodAnswers);
  EXPECT_EQ(countLines(f, " 读表失败"), sent.requests - sent.goodAnswers);
  EXPECT_EQ(static_cast<long long>(f.Memo3.lines().size()), sent.requests);
  // A page that keeps counters counts every request and every good answer.
  if (const CounterPair* counts = f.pageForTab(tab)->counts) {
    EXPECT_EQ(counts->Total, sent.requests);
    EXPECT_EQ(counts->Ok, sent.goodAnswers);
  }

#ifdef VELMORA_SOAK_RECORD
  record->flush();
  EXPECT_EQ(record->writer()->lost(), 0u);
  RecordDatabase db(record->path(), RecordDatabase::Mode::ReadOnly);
  const auto rows = db.after(0, 10000000);
  ASSERT_EQ(static_cast<long long>(rows.size()), sent.requests);
  std::map<std::string, long long> byOutcome;
  for (const auto& r : rows) ++byOutcome[r.outcome];
  EXPECT_EQ(byOutcome["answered"], sent.goodAnswers);
  // A corrupt answer is recorded corrupt; a silent meter and a late answer
  // leave a time-out.
  EXPECT_EQ(byOutcome["corrupt"], outcomes[ExchangeVerdict::Corrupt]);
  EXPECT_EQ(byOutcome["timeout"], outcomes[ExchangeVerdict::TimedOut]);
  EXPECT_EQ(byOutcome["answered"] + byOutcome["corrupt"] + byOutcome["timeout"], sent.requests);
#endif
}

// Every page that talks to meters brings its soak meter in its sim folder,
// so that no page is left out of the day below.
TEST(SoakPages, EveryMeterPageGivesItsMeterInItsSimFolder) {
  SimStation st{SimConfig{}};
  for (const ProtocolPage& page : st.f().pages) {
    if (!page.talksToMeters) continue;
    const std::string tab = page.page->name();
    const bool given = std::any_of(pageSimModels().begin(), pageSimModels().end(), [&](const PageSimModels& m) {
      return tab == m.page && *m.meter;
    });
    EXPECT_TRUE(given) << tab << ": its folder under sim/ gives no page and meter in its PageSimModels";
  }
}

std::vector<SoakCase> soakCases() {
  std::vector<SoakCase> cases;
  for (const PageSimModels& models : pageSimModels()) {
    if (!*models.page) continue;
    for (bool fast : {false, true}) cases.push_back({{models.page, models.meter}, fast});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryPage, Soak, ::testing::ValuesIn(soakCases()),
                         [](const ::testing::TestParamInfo<SoakCase>& i) {
                           return std::string(i.param.page.page) + (i.param.fastLine ? "FastLine" : "");
                         });

}  // namespace
}  // namespace velmora::sim::test
