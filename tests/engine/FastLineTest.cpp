// The faster line ("快速通讯", off by default) on every page against the
// simulated line at 9600 baud: an exchange ends when its answer is complete
// and the next request waits only the line's turnaround; an answer that
// fails its checks ends once the line is quiet; a silent meter still times
// out; without the option the settle time stays.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Transaction.h"
#include "model/OperatorActions.h"
#include "sim/SimConfigText.h"
#include "tests/support/SimStation.h"

namespace velmora::test {
namespace {

struct FastPage {
  const char* page;     // its tab control
  const char* meter;    // its default meter, as the simulator describes it
  const char* read;     // the read command
  friend void PrintTo(const FastPage& p, std::ostream* os) { *os << p.page; }
};

const FastPage kPages[] = {
    {"tsLB", "00000001", "btnReadMeter"},
    {"ts645", "645:000000000000", "btnDb"},
    {"ts188", "188:00000805000001", "btnDs188"},
    {"tsKLM", "frm01:0001", "btnKLMdsj"},
    {"tsMODBUS", "modbus:1", "btnReadMODBUS"},
};

constexpr int kBaud = 9600;
constexpr int kMeterTurnaroundMs = 10;  // the simulated meter's, from the request's end to its answer
constexpr int kDeliveryMs = 3;          // the simulated driver hands bytes over this late

// The line time of so many characters at 9600 baud, 8N2.
double wireMs(std::size_t characters) { return static_cast<double>(characters) * 11 * 1000 / kBaud; }

class LineStation {
 public:
  explicit LineStation(const std::string& meter) : st(config(meter)) {
    f().outcomeListeners.push_back([this](const ExchangeOutcome& o) {
      outcomes.push_back(o);
      endedAt.push_back(st.loop.nowMs());
    });
    EXPECT_TRUE(operatorAction::choose(f(), f().rgpBaud, 3));
  }
  TFrmMain& f() { return st.f(); }
  void show(const char* page) {
    for (int i = 0; i < f().tabCount(); ++i) {
      if (f().page(i)->name() == page) operatorAction::choosePage(f(), i);
    }
  }
  // Runs the command as the operator's click; the time it took.
  long long click(const char* command) {
    const long long t0 = st.loop.nowMs();
    Control* c = f().find(command);
    EXPECT_NE(c, nullptr) << command;
    if (c) f().click(*c);
    return st.loop.nowMs() - t0;
  }

  SimStation st;
  std::vector<ExchangeOutcome> outcomes;
  std::vector<long long> endedAt;

 private:
  static sim::SimConfig config(const std::string& meter) {
    sim::SimConfig c;
    std::string error;
    EXPECT_TRUE(sim::parseConfigText("meter " + meter + "\n", sim::InternalMeterConfig{}, c, error)) << error;
    return c;
  }
};

class FastLine : public ::testing::TestWithParam<FastPage> {};

TEST_P(FastLine, EndsAtTheAnswerAndTheNextRequestWaitsOnlyTheTurnaround) {
  const FastPage& p = GetParam();
  LineStation line(p.meter);
  TFrmMain& f = line.f();
  line.show(p.page);
  operatorAction::setChecked(f, f.ckFastLine, true);
  // The default (two characters at 9600 are 2.3 ms); on Modbus the 3.5
  // characters of silence that end a frame, 4.01 ms.
  EXPECT_EQ(turnaroundMs(f), std::string(p.page) == "tsMODBUS" ? 5 : 3);

  line.click(p.read);
  const long long took = line.click(p.read);
  ASSERT_EQ(line.outcomes.size(), 2u);
  const ExchangeOutcome o = line.outcomes[1];  // a copy: the next click grows the list
  EXPECT_EQ(o.verdict, ExchangeVerdict::Answered);
  // The routine returns with the answer's last byte, one turnaround after
  // the previous one returned.
  EXPECT_EQ(took, turnaroundMs(f) + o.durationMs);
  // The exchange takes the line's time and the meter's turnaround, and no
  // more than the driver's hand-over and a preamble (FE FE FE, which the
  // answer is recorded without) on top.
  const double floor = wireMs(o.request.size() + o.answer.size()) + kMeterTurnaroundMs;
  EXPECT_GE(o.durationMs + 1, floor);
  EXPECT_LE(o.durationMs, floor + kDeliveryMs + wireMs(3) + 1);

  // Without the option the settle time comes back: 50 ms before the write
  // on the internal page, at least 50 ms from the write on the others.
  operatorAction::setChecked(f, f.ckFastLine, false);
  const long long settled = line.click(p.read);
  ASSERT_EQ(line.outcomes.size(), 3u);
  EXPECT_EQ(line.outcomes[2].verdict, ExchangeVerdict::Answered);
  EXPECT_EQ(line.outcomes[2].durationMs, o.durationMs);
  EXPECT_EQ(settled, std::string(p.page) == "tsLB" ? 50 + o.durationMs : std::max<long long>(50, o.durationMs));
}

TEST_P(FastLine, AnAnswerThatFailsItsChecksEndsOnceTheLineIsQuietAfterIt) {
  const FastPage& p = GetParam();
  LineStation line(std::string(p.meter) + ",corrupt");
  TFrmMain& f = line.f();
  line.show(p.page);
  operatorAction::setChecked(f, f.ckLogErrorMeterRead, true);
  operatorAction::setChecked(f, f.ckFastLine, true);
  const ProtocolPage* page = f.meterPage();
  ASSERT_NE(page, nullptr);

  line.click(p.read);
  ASSERT_EQ(line.outcomes.size(), 1u);
  const ExchangeOutcome& o = line.outcomes[0];
  EXPECT_EQ(o.verdict, ExchangeVerdict::Corrupt);
  const double answered = wireMs(o.request.size() + o.answer.size()) + kMeterTurnaroundMs;
  EXPECT_GE(o.durationMs, answered + kCorruptAnswerQuietMs - 1);
  EXPECT_LE(o.durationMs, answered + kCorruptAnswerQuietMs + kDeliveryMs + 2);
  // Counted and logged as the time-out of a corrupt answer is.
  if (page->counts) EXPECT_EQ(page->counts->text(), "1/0");
  ASSERT_EQ(f.Memo3.lines().size(), 1u);
  EXPECT_NE(f.Memo3.lines()[0].find(" 读表失败"), std::string::npos);
}

TEST_P(FastLine, ASilentMeterStillTimesOutFromTheWrite) {
  const FastPage& p = GetParam();
  LineStation line(std::string(p.meter) + ",silent");
  TFrmMain& f = line.f();
  line.show(p.page);
  operatorAction::setChecked(f, f.ckFastLine, true);
  line.click(p.read);
  ASSERT_EQ(line.outcomes.size(), 1u);
  EXPECT_EQ(line.outcomes[0].verdict, ExchangeVerdict::TimedOut);
  EXPECT_EQ(line.outcomes[0].durationMs, f.DelayTimer1.interval());
}

INSTANTIATE_TEST_SUITE_P(EveryPage, FastLine, ::testing::ValuesIn(kPages),
                         [](const ::testing::TestParamInfo<FastPage>& i) { return std::string(i.param.page); });

TEST(FastLineTurnaround, CountsFromTheLastByteOfAnAnswerSentTwice) {
  // The second copy follows 5 ms after the first, which ended the exchange:
  // the next request waits until it has passed and the line has been quiet
  // for the turnaround (10 ms here). The port stays open between the
  // exchanges, so it hears the copy.
  LineStation line("modbus:1,duplicate,duplicategap=5");
  TFrmMain& f = line.f();
  line.show("tsMODBUS");
  operatorAction::setChecked(f, f.ckOpenCloseCommportWhenRead, false);
  operatorAction::setChecked(f, f.ckFastLine, true);
  operatorAction::setValue(f, f.setTurnaround, 10);
  line.click("btnReadMODBUS");
  line.click("btnReadMODBUS");
  ASSERT_EQ(line.outcomes.size(), 2u);
  EXPECT_EQ(line.outcomes[0].verdict, ExchangeVerdict::Answered);
  EXPECT_EQ(line.outcomes[1].verdict, ExchangeVerdict::Answered);
  const double secondWrite = static_cast<double>(line.endedAt[1] - line.outcomes[1].durationMs);
  const double copyEnds = static_cast<double>(line.endedAt[0]) + 5 + wireMs(line.outcomes[0].answer.size());
  EXPECT_GE(secondWrite, copyEnds + 10 - kDeliveryMs);
  EXPECT_LE(secondWrite, copyEnds + 10 + kDeliveryMs + 1);
}

// The setting, never less than two characters, and on Modbus never less
// than the 3.5 characters of silence that end a frame. 11-bit characters:
// two are 18.3 ms at 1200 baud; 3.5 are 4.01 ms at 9600, 32.1 ms at 1200.
TEST(FastLineTurnaround, IsTheSettingAndNeverLessThanTwoCharactersNorAModbusFramesSilence) {
  struct Case {
    const char* page;
    int baudItem;
    int setting;
    int expected;
  };
  const Case cases[] = {
      {"tsLB", 3, 3, 3},      {"tsLB", 3, 0, 3},      {"tsLB", 3, 40, 40},     {"tsLB", 0, 3, 19},
      {"tsLB", 0, 25, 25},    {"tsMODBUS", 3, 3, 5},  {"tsMODBUS", 3, 0, 5},   {"tsMODBUS", 3, 40, 40},
      {"tsMODBUS", 0, 3, 33}, {"tsMODBUS", 0, 50, 50},
  };
  LineStation line("00000001");
  TFrmMain& f = line.f();
  for (const Case& c : cases) {
    line.show(c.page);
    ASSERT_TRUE(operatorAction::choose(f, f.rgpBaud, c.baudItem));
    operatorAction::setValue(f, f.setTurnaround, c.setting);
    EXPECT_EQ(turnaroundMs(f), c.expected) << c.page << " " << c.baudItem << " " << c.setting;
  }
}

}  // namespace
}  // namespace velmora::test
