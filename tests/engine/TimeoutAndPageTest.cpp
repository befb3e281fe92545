// The answer time-out's marking and counting by tab, and the page-change table.
#include <gtest/gtest.h>

#include <string>

#include "engine/Transaction.h"
#include "tests/support/StationFixture.h"
#include "protocols/internal/InternalControls.h"
#include "protocols/dlt645/Dlt645Controls.h"
#include "protocols/cjt188/Cjt188Controls.h"
#include "protocols/frm01/Frm01Controls.h"
#include "protocols/modbus/ModbusControls.h"

using namespace velmora;
using namespace velmora::test;

namespace {

// tally matters only where the internal page is the one being marked: the 645, 188 and FRM01 cases
// count with it false, and the Modbus case does not count even with it true.
struct TimeoutCase {
  const char* name;
  const char* page;
  bool tally;
  const char* redLabel;      // the status label coloured black on red, or nullptr
  const char* counterLabel;  // the counter label that moves, or nullptr
  const char* address;       // the address the failure line names
};

class TimeoutByTab : public ::testing::TestWithParam<TimeoutCase> {};

}  // namespace

// All five status labels get the failure text, but at most one turns red and at most one counter
// moves. Checking every label and counter, rather than just the expected one, catches a time-out
// that is charged to the wrong page.
TEST_P(TimeoutByTab, MarksCountsAndLogsTheFailureOfTheTabShown) {
  const TimeoutCase c = GetParam();
  Station st;
  st.show();
  TFrmMain& f = st.f();
  // Each page gets a different address, so the failure line shows which page's box was read.
  internalControls(f).edtAddress.setText("00000007");
  dlt645Controls(f).edtDz.setText("000000000645");
  cjt188Controls(f).edtDz188.setText("00000805000188");
  frm01Controls(f).edtKLMbdz.setText("0003");
  modbusControls(f).edMODBUSAddr.setText("0004");
  f.ckLogErrorMeterRead.setChecked(true);
  choosePage(f, c.page);
  f.state.TallyTimeouts = c.tally;
  // The timer is switched on by hand so that finding it off afterwards proves something; the
  // handler is then called directly, without running the loop.
  f.DelayTimer1.setTimerEnabled(true);

  DelayTimer1Timer(f);

  EXPECT_FALSE(f.DelayTimer1.isEnabled());
  for (Control* label : {&internalControls(f).lblStatus, &dlt645Controls(f).lblTxzt, &cjt188Controls(f).lblTxzt188, &frm01Controls(f).lblKLMtxzt, &modbusControls(f).lblTxztMODBUS}) {
    EXPECT_EQ(label->caption(), "失败") << label->name();
    // The null test must come first: comparing a std::string with a null char pointer is
    // undefined. The counter check below needs the same order.
    const bool red = c.redLabel && label->name() == c.redLabel;
    EXPECT_EQ(label->bg() == colors::Red, red) << label->name();
  }
  for (Control* counter : {&internalControls(f).lblCount, &dlt645Controls(f).lblCount645, &cjt188Controls(f).lblCount188, &frm01Controls(f).lblCountklm, &modbusControls(f).lblCountMODBUS}) {
    const bool moved = c.counterLabel && counter->name() == c.counterLabel;
    EXPECT_EQ(counter->caption(), moved ? "1/0" : "0/0") << counter->name();
  }
  ASSERT_EQ(f.Memo3.lines().size(), 1u);
  EXPECT_EQ(f.Memo3.lines()[0], std::string("2026-12-20 09:30:00 ") + c.address + " 读表失败");
}

// The mode and monitor cases start from a fresh window, where the internal page was the last meter
// page shown, and so they expect its label, counter and address.
INSTANTIATE_TEST_SUITE_P(
    Tabs, TimeoutByTab,
    ::testing::Values(TimeoutCase{"InternalTallied", "tsLB", true, "lblStatus", "lblCount", "00000007"},
                      TimeoutCase{"InternalNotTallied", "tsLB", false, nullptr, nullptr, "00000007"},
                      TimeoutCase{"Dlt645", "ts645", false, "lblTxzt", "lblCount645", "000000000645"},
                      TimeoutCase{"Cjt188", "ts188", false, "lblTxzt188", "lblCount188", "00000805000188"},
                      TimeoutCase{"Frm01", "tsKLM", false, "lblKLMtxzt", "lblCountklm", "0003"},
                      TimeoutCase{"Modbus", "tsMODBUS", true, nullptr, nullptr, "0004"},
                      // The pages that talk to no meter leave it to the meter page shown last.
                      TimeoutCase{"ModePage", "tsMode", true, "lblStatus", "lblCount", "00000007"},
                      TimeoutCase{"MonitorPage", "tsTeleMemo", true, "lblStatus", "lblCount", "00000007"}),
    [](const ::testing::TestParamInfo<TimeoutCase>& i) { return std::string(i.param.name); });

// AnswerOk holds back only the line in the monitor; the status label still changes to the failure
// text.
TEST(Timeout, AnAnswerAcceptedBeforeTheTimerFiredWritesNoFailureLine) {
  Station st;
  st.show();
  st.f().ckLogErrorMeterRead.setChecked(true);
  st.f().state.AnswerOk = true;
  DelayTimer1Timer(st.f());
  EXPECT_EQ(internalControls(st.f()).lblStatus.caption(), "失败");
  EXPECT_TRUE(st.f().Memo3.lines().empty());
}

// 999 lines plus the failure line make 1000, which triggers the clearing. The memo ends up empty,
// so the failure line that reached the limit is lost with the others.
TEST(Timeout, FailureLineThatReachesAThousandEmptiesTheMonitor) {
  Station st;
  st.show();
  st.f().ckLogErrorMeterRead.setChecked(true);
  st.f().ckClearMemoWhenLog1000.setChecked(true);
  for (int i = 0; i < 999; ++i) st.f().Memo3.addLine("x");
  DelayTimer1Timer(st.f());
  EXPECT_TRUE(st.f().Memo3.lines().empty());
}

namespace {

struct PageCase {
  const char* name;
  const char* page;
  bool internalControls;  // btnSetBaud, rgpLen, rgpFa, rgpJK
  bool evenEnabled;
};

class PageChange : public ::testing::TestWithParam<PageCase> {};

}  // namespace

// The line is first set to 7 data bits, 1 stop bit and even parity with checking, so all four
// values differ from the 8, 2, none and off expected later. A page change that forgot one of them
// would be seen. The ticked even box must not bring even parity back.
TEST_P(PageChange, SetsProtocolControlsAndFraming) {
  const PageCase c = GetParam();
  Station st;
  st.show();
  TFrmMain& f = st.f();
  choosePage(f, "tsMode");  // from the mode page, so every tab is a change
  f.cbxEven.setChecked(true);
  f.KorvRS232.setDataBits(7);
  f.KorvRS232.setStopBits(1);
  f.KorvRS232.setParity(Parity::Even);
  f.KorvRS232.setParityCheck(true);

  choosePage(f, c.page);

  EXPECT_EQ(f.state.ActiveProtocol, f.pageOf(*f.find(c.page))->protocol);
  for (Control* ctl : {&f.btnSetBaud, &f.rgpLen, &f.rgpFa, &f.rgpJK}) EXPECT_EQ(ctl->enabled(), c.internalControls);
  EXPECT_TRUE(f.rgpBaud.enabled());
  EXPECT_EQ(f.cbxEven.enabled(), c.evenEnabled);
  EXPECT_TRUE(f.cbxEven.checked());  // the page never changes the check mark
  const LineSettings s = f.KorvRS232.settings();
  EXPECT_EQ(s.dataBits, 8);
  EXPECT_EQ(s.stopBits, 2);
  EXPECT_EQ(s.parity, Parity::None);
  EXPECT_FALSE(s.parityCheck);
}

// Only the internal page enables the four controls, and only the 645 and 188 pages enable the even
// box. The FRM01 and Modbus pages enable neither.
INSTANTIATE_TEST_SUITE_P(Tabs, PageChange,
                         ::testing::Values(PageCase{"Internal", "tsLB", true, false},
                                           PageCase{"Dlt645", "ts645", false, true},
                                           PageCase{"Cjt188", "ts188", false, true},
                                           PageCase{"Frm01", "tsKLM", false, false},
                                           PageCase{"Modbus", "tsMODBUS", false, false}),
                         [](const ::testing::TestParamInfo<PageCase>& i) { return std::string(i.param.name); });

// One stop bit serves as a marker: a meter page's change would set it to 2. The loop goes from 645
// to the mode page and from there to the monitor, so the 645 protocol must survive two changes in
// a row.
TEST(PageChange, ModeAndMonitorPagesLeaveProtocolControlsAndFramingAlone) {
  Station st;
  st.show();
  TFrmMain& f = st.f();
  choosePage(f, "ts645");
  f.KorvRS232.setStopBits(1);  // as during a 645 node command
  for (const char* page : {"tsMode", "tsTeleMemo"}) {
    choosePage(f, page);
    EXPECT_EQ(f.state.ActiveProtocol, f.pageEntry<Dlt645Controls>().protocol);
    EXPECT_TRUE(f.cbxEven.enabled());
    EXPECT_FALSE(f.btnSetBaud.enabled());
    EXPECT_EQ(f.KorvRS232.settings().stopBits, 1);
  }
}

// The marker again: had the page change run a second time, the stop bits would be back at 2.
TEST(PageChange, ChoosingTheTabAlreadyShownRunsNoPageChange) {
  Station st;
  st.show();
  TFrmMain& f = st.f();
  choosePage(f, "ts645");
  f.KorvRS232.setStopBits(1);  // as during a 645 node command
  choosePage(f, "ts645");
  EXPECT_EQ(f.KorvRS232.settings().stopBits, 1);
}

// setActivePage only moves the tab, whereas choosePage acts as the user does. After it the Modbus
// page is shown while the internal protocol is still active, so code that switches tabs this way
// cannot count on the protocol following.
TEST(PageChange, SelectingATabByProgramDoesNotRunTheHandler) {
  Station st;
  st.show();
  st.f().setActivePage(tabNamed(st.f(), "tsMODBUS"));
  EXPECT_EQ(st.f().activePage(), tabNamed(st.f(), "tsMODBUS"));
  EXPECT_EQ(st.f().state.ActiveProtocol, st.f().pageEntry<InternalControls>().protocol);
}
