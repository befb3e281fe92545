// The automatic tick while a page that talks to no meter is shown (the mode
// page, the monitor, a page of the station's own registered with an entry):
// it runs the read of the meter page shown last, and that page's decoder,
// counters, monitor lines and outcomes serve it; a meter page chosen during
// automatic mode takes over.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "model/OperatorActions.h"
#include "sim/SimConfigText.h"
#include "station/Station.h"
#include "tests/support/SimStation.h"

namespace velmora::test {
namespace {

// A page of the station's own that talks to no meter, as a record or a test
// plan's verdicts would be: its entry says so and holds nothing else.
class NoMeterControls : public PageControls {
 public:
  NoMeterControls(TFrmMain& f, std::vector<Control*>& registry) : f(f), registry_(registry) {}
  const Control& tab() const override { return tsNoMeter; }

 private:
  TFrmMain& f;
  std::vector<Control*>& registry_;

 public:
  VELMORA_CONTROL(tsNoMeter, Page, &f.pclPage);
};

ProtocolPage noMeterPage(TFrmMain& f) {
  ProtocolPage page;
  page.page = &f.addPageControls<NoMeterControls>().tsNoMeter;
  page.talksToMeters = false;
  return page;
}

// The station's pages and the page above, on the simulated line.
struct LineStation : StationDoubles {
  explicit LineStation(const sim::SimConfig& config)
      : port(loop, config),
        platform{port, loop, dialogs, clock, files, ini, registry, "/station/", "/station/velmora.ini"},
        frm(makeStation(platform, [](TFrmMain& w) {
          registerProtocolPages(w);
          w.addPage(noMeterPage(w));
        })) {
    frm->FormShow();
  }
  TFrmMain& f() { return *frm; }
  int tabOf(const std::string& pageName) const {
    for (int i = 0; i < frm->tabCount(); ++i) {
      if (frm->page(i)->name() == pageName) return i;
    }
    ADD_FAILURE() << "no tab " << pageName;
    return 0;
  }
  const ProtocolPage& entryOf(const std::string& pageName) const { return *frm->pageForTab(tabOf(pageName)); }

  SimLinePort port;
  Platform platform;
  std::unique_ptr<TFrmMain> frm;
};

sim::SimConfig lineOf(const std::vector<std::string>& meters) {
  sim::SimConfig config;
  std::string text, error;
  for (const std::string& m : meters) text += "meter " + m + "\n";
  EXPECT_TRUE(sim::parseConfigText(text, sim::InternalMeterConfig{}, config, error)) << error;
  return config;
}

struct MeterPage {
  const char* page;     // its tab control
  const char* meter;    // its default meter, as the simulator describes it
  const char* command;  // the read its tick runs
};

const MeterPage kMeterPages[] = {
    {"tsLB", "00000001", "btnReadMeter"},
    {"ts645", "645:000000000000", "btnDb"},
    {"ts188", "188:00000805000001", "btnDs188"},
    {"tsKLM", "frm01:0001", "btnKLMdsj"},
    {"tsMODBUS", "modbus:1", "btnReadMODBUS"},
};

struct TickCase {
  MeterPage last;      // the meter page shown last
  const char* shown;   // the page that talks to no meter, shown while automatic mode runs
  friend void PrintTo(const TickCase& c, std::ostream* os) { *os << c.last.page << " then " << c.shown; }
};

std::vector<TickCase> tickCases() {
  std::vector<TickCase> cases;
  for (const MeterPage& m : kMeterPages) {
    for (const char* shown : {"tsMode", "tsTeleMemo", "tsNoMeter"}) cases.push_back({m, shown});
  }
  return cases;
}

class TickOnANoMeterPage : public ::testing::TestWithParam<TickCase> {};

TEST_P(TickOnANoMeterPage, RunsTheLastMeterPagesReadWithItsCountersMonitorAndRecord) {
  const TickCase& c = GetParam();
  // The meter stays silent at every third request, so time-outs are counted too.
  LineStation st(lineOf({std::string(c.last.meter) + ",silent=3"}));
  TFrmMain& f = st.f();
  std::vector<ExchangeOutcome> outcomes;
  f.outcomeListeners.push_back([&](const ExchangeOutcome& o) { outcomes.push_back(o); });
  operatorAction::setChecked(f, f.ckLogOKMeterRead, true);
  operatorAction::setChecked(f, f.ckLogErrorMeterRead, true);
  operatorAction::choosePage(f, st.tabOf(c.last.page));
  operatorAction::choosePage(f, st.tabOf(c.shown));
  const ProtocolPage& last = st.entryOf(c.last.page);

  operatorAction::setChecked(f, f.cbxTest, true);
  st.loop.runFor(20 * 1000);
  operatorAction::setChecked(f, f.cbxTest, false);
  st.loop.runFor(3000);

  const sim::SimTally sent = st.port.simPort().bus().tally();
  ASSERT_GE(sent.requests, 9);
  EXPECT_LT(sent.goodAnswers, sent.requests);
  ASSERT_EQ(static_cast<long long>(outcomes.size()), sent.requests);
  for (const ExchangeOutcome& o : outcomes) {
    EXPECT_EQ(o.protocol, last.protocol);
    EXPECT_EQ(o.command, c.last.command);
    EXPECT_TRUE(o.automatic);
  }
  const long long answered = std::count_if(outcomes.begin(), outcomes.end(), [](const ExchangeOutcome& o) {
    return o.verdict == ExchangeVerdict::Answered;
  });
  EXPECT_EQ(answered, sent.goodAnswers);
  for (const ProtocolPage& p : f.pages) {
    if (!p.counts) continue;
    const bool counting = &p == &last;
    EXPECT_EQ(p.counts->Total, counting ? sent.requests : 0) << p.countsName;
    EXPECT_EQ(p.counts->Ok, counting ? sent.goodAnswers : 0) << p.countsName;
  }
  // One monitor line per request, each naming the meter page's address (the
  // internal page's box takes the answering meter's from the first answer on).
  const std::string address = last.addressBox->text();
  ASSERT_EQ(static_cast<long long>(f.Memo3.lines().size()), sent.requests);
  long long failed = 0;
  for (const std::string& line : f.Memo3.lines()) {
    EXPECT_NE(line.find(" " + address + " 读表"), std::string::npos) << line;
    failed += line.find("读表失败") != std::string::npos;
  }
  EXPECT_EQ(failed, sent.requests - sent.goodAnswers);
  // The page shown is still the one that talks to no meter.
  EXPECT_EQ(f.activePage(), st.tabOf(c.shown));
}

INSTANTIATE_TEST_SUITE_P(EveryMeterPage, TickOnANoMeterPage, ::testing::ValuesIn(tickCases()),
                         [](const ::testing::TestParamInfo<TickCase>& i) {
                           return std::string(i.param.last.page) + "Then" + i.param.shown;
                         });

TEST(TickOnANoMeterPage, AMeterPageChosenDuringAutomaticModeTakesOver) {
  LineStation st(lineOf({"645:000000000000", "188:00000805000001"}));
  TFrmMain& f = st.f();
  std::vector<ExchangeOutcome> outcomes;
  f.outcomeListeners.push_back([&](const ExchangeOutcome& o) { outcomes.push_back(o); });
  operatorAction::choosePage(f, st.tabOf("ts645"));
  operatorAction::choosePage(f, st.tabOf("tsMode"));
  operatorAction::setChecked(f, f.cbxTest, true);
  st.loop.runFor(10 * 1000 + 500);
  const std::size_t before = outcomes.size();
  operatorAction::choosePage(f, st.tabOf("ts188"));
  st.loop.runFor(10 * 1000);
  operatorAction::choosePage(f, st.tabOf("tsTeleMemo"));
  st.loop.runFor(10 * 1000);
  operatorAction::setChecked(f, f.cbxTest, false);
  st.loop.runFor(3000);

  const int p645 = st.entryOf("ts645").protocol;
  const int p188 = st.entryOf("ts188").protocol;
  ASSERT_GE(before, 4u);
  ASSERT_GE(outcomes.size(), before + 8);
  for (std::size_t i = 0; i < outcomes.size(); ++i) {
    EXPECT_EQ(outcomes[i].protocol, i < before ? p645 : p188) << i;
    EXPECT_EQ(outcomes[i].verdict, ExchangeVerdict::Answered) << i;
  }
  const long long n645 = static_cast<long long>(before);
  const long long n188 = static_cast<long long>(outcomes.size() - before);
  EXPECT_EQ(st.entryOf("ts645").counts->text(), std::to_string(n645) + "/" + std::to_string(n645));
  EXPECT_EQ(st.entryOf("ts188").counts->text(), std::to_string(n188) + "/" + std::to_string(n188));
}

}  // namespace
}  // namespace velmora::test
