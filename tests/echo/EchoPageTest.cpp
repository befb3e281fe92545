// A page that no file of the station knows, registered by one line: it
// takes the next tab, and the engine, the tick, the time-out and the
// monitor serve it through the page table alone.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/AutoCycle.h"
#include "engine/SerialLink.h"
#include "protocols/dlt645/Dlt645Controls.h"
#include "station/Station.h"
#include "tests/echo/EchoPage.h"
#include "tests/support/StationFixture.h"

using namespace velmora;
using namespace velmora::test;

namespace {

class EchoStation : public ::testing::Test {
 protected:
  void SetUp() override {
    frm = makeStation(parts.platform, [](TFrmMain& w) {
      registerProtocolPages(w);
      w.addPage(echoPage(w));
    });
    frm->outcomeListeners.push_back([this](const ExchangeOutcome& o) { outcomes.push_back(o); });
  }
  TFrmMain& f() { return *frm; }
  EchoControls& echo() { return echoControls(f()); }
  const ProtocolPage& entry() { return f().pageEntry<EchoControls>(); }
  // Started, the echo tab chosen by the operator.
  void showEchoPage() {
    f().FormShow();
    if (!parts.port.connected()) parts.port.setConnected(true);
    f().DelayTimer1.setInterval(500);
    f().selectPageByOperator(entry().tab);
  }
  void answerEcho(const std::string& text) {
    Bytes answer = echoRequest(text);
    answer[0] = kEchoAnswer;
    parts.port.answerNext(ScriptedReply(answer));
  }

  StationParts parts;
  std::unique_ptr<TFrmMain> frm;
  std::vector<ExchangeOutcome> outcomes;
};

TEST_F(EchoStation, TakesTheTabAfterTheStationsPagesBeforeTheModePageAndTheMonitor) {
  const int tab = entry().tab;
  EXPECT_EQ(tab, static_cast<int>(f().pages.size()) - 1);
  EXPECT_EQ(entry().protocol, tab);
  EXPECT_EQ(f().page(tab), &echo().tsEcho);
  EXPECT_EQ(f().page(tab + 1), &f().tsMode);
  EXPECT_EQ(f().page(tab + 2), &f().tsTeleMemo);
  EXPECT_EQ(f().tabCount(), tab + 3);
  EXPECT_EQ(f().page(tab + 3), nullptr);
  // Found by name like every control of the window.
  EXPECT_EQ(f().find("btnEcho"), &echo().btnEcho);
  EXPECT_EQ(f().find("lblEchoStatus"), &echo().lblEchoStatus);
  // The monitor tab, now one further, still changes no protocol.
  f().FormShow();
  f().selectPageByOperator(tab);
  f().selectPageByOperator(tab + 2);
  EXPECT_EQ(f().activePage(), tab + 2);
  EXPECT_EQ(f().state.ActiveProtocol, entry().protocol);
}

TEST_F(EchoStation, AClickRunsOneExchangeThroughItsRoutineAndDecoder) {
  showEchoPage();
  ASSERT_EQ(f().state.ActiveProtocol, entry().protocol);
  // The page claims none of the left panel's page options.
  EXPECT_FALSE(f().btnSetBaud.enabled());
  EXPECT_FALSE(f().cbxEven.enabled());
  EXPECT_TRUE(f().rgpBaud.enabled());

  f().ckLogOKMeterRead.setChecked(true);
  const std::string leadBefore = f().leadStatusLabel()->caption();
  answerEcho("hello");
  f().click(echo().btnEcho);

  ASSERT_EQ(parts.port.writes().size(), 1u);
  EXPECT_EQ(parts.port.writes()[0], echoRequest("hello"));
  EXPECT_EQ(f().edtS.text(), hexText(echoRequest("hello")));
  EXPECT_EQ(f().edtR.text(), "ED 05 68 65 6C 6C 6F ");
  EXPECT_EQ(echo().lblEchoAnswer.caption(), "hello");
  EXPECT_EQ(echo().lblEchoStatus.caption(), "回显成功");
  EXPECT_EQ(echo().lblEchoStatus.color(), colors::Green);
  EXPECT_EQ(echo().lblEchoCount.caption(), "1/1");
  // Its routine marks only the pages that name it busy.
  EXPECT_EQ(f().leadStatusLabel()->caption(), leadBefore);

  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_EQ(outcomes[0].verdict, ExchangeVerdict::Answered);
  EXPECT_EQ(outcomes[0].protocol, entry().protocol);
  EXPECT_EQ(outcomes[0].command, "btnEcho");
  EXPECT_FALSE(outcomes[0].automatic);
  EXPECT_EQ(outcomes[0].addressSent, "E1");
  ASSERT_FALSE(f().Memo3.lines().empty());
  EXPECT_EQ(f().Memo3.lines().back().substr(20), "E1 读表成功");
}

TEST_F(EchoStation, ItsLineFramingIsSetWhenShownAndComesBackAfterAnExchangeAtAnother) {
  showEchoPage();
  EXPECT_EQ(parts.port.framing(), kEchoFraming);
  std::vector<PortFraming> atWrite;
  parts.port.responder = [&](const Bytes&) {
    atWrite.push_back(parts.port.framing());
    return std::vector<ScriptedReply>{};
  };
  f().click(echo().btnEcho);
  EXPECT_EQ(atWrite, (std::vector<PortFraming>{kEchoFraming}));

  // Another page's framing replaces it, and the mode page keeps what was set.
  f().selectPageByOperator(f().pageEntry<Dlt645Controls>().tab);
  EXPECT_EQ(parts.port.framing(), (PortFraming{8, Parity::None, 2, false}));
  f().selectPageByOperator(entry().tab);
  f().selectPageByOperator(f().tabOf(f().tsMode));
  EXPECT_EQ(parts.port.framing(), kEchoFraming);

  // One exchange at another framing, ended by an error: the page's comes back.
  const PortFraming service{8, Parity::None, 1, false};
  try {
    ExchangeFraming other(f(), service);
    EXPECT_EQ(parts.port.framing(), service);
    throw std::runtime_error("port gone");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(parts.port.framing(), kEchoFraming);
}

TEST(EchoFirst, ThePortOpensAtTheFramingOfThePageShownFirst) {
  StationParts parts;
  auto frm = makeStation(parts.platform, [](TFrmMain& w) {
    w.addPage(echoPage(w));
    registerProtocolPages(w);
  });
  frm->FormShow();
  ASSERT_TRUE(parts.port.connected());
  EXPECT_EQ(parts.port.framing(), kEchoFraming);
}

TEST_F(EchoStation, TheAutomaticTickReadsItAndATimeOutCountsOnIt) {
  showEchoPage();
  f().ckLogErrorMeterRead.setChecked(true);
  f().setTime.setValue(1);
  answerEcho("hello");
  f().cbxTest.setChecked(true);
  cbxTestClick(f());
  // The first tick is answered, the second is not.
  parts.loop.runFor(2950);
  f().cbxTest.setChecked(false);
  cbxTestClick(f());

  ASSERT_EQ(parts.port.writes().size(), 2u);
  for (const Bytes& w : parts.port.writes()) EXPECT_EQ(w, echoRequest("hello"));
  ASSERT_EQ(outcomes.size(), 2u);
  EXPECT_TRUE(outcomes[0].automatic);
  EXPECT_EQ(outcomes[0].verdict, ExchangeVerdict::Answered);
  EXPECT_EQ(outcomes[1].verdict, ExchangeVerdict::TimedOut);

  EXPECT_EQ(echo().EchoCounts.Total, 2);
  EXPECT_EQ(echo().EchoCounts.Ok, 1);
  EXPECT_EQ(echo().lblEchoCount.caption(), "2/1");
  EXPECT_EQ(echo().lblEchoStatus.caption(), "失败");
  EXPECT_EQ(echo().lblEchoStatus.color(), colors::Black);
  EXPECT_EQ(echo().lblEchoStatus.bg(), colors::Red);
  // The lead page carries the failure, and every page shows it.
  EXPECT_EQ(f().leadStatusLabel()->caption(), "失败");
  for (const ProtocolPage& p : f().pages) EXPECT_EQ(p.statusLabel->caption(), "失败") << p.page->name();
  ASSERT_FALSE(f().Memo3.lines().empty());
  EXPECT_EQ(f().Memo3.lines().back().substr(20), "E1 读表失败");
}

}  // namespace
