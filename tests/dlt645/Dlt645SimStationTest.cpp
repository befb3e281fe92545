// The 645 page against the in-process simulator on virtual time: the
// station's requests reach a simulated meter and node on the SIM port and
// their answers come back through the real decoder.
#include <gtest/gtest.h>

#include "protocols/dlt645/Dlt645Controls.h"
#include "protocols/dlt645/Dlt645Frame.h"
#include "sim/dlt645/Dlt645Meter.h"
#include "tests/support/SimStation.h"
#include "protocols/internal/InternalControls.h"

namespace velmora::test {
namespace {

// Address and reading are set over whatever the caller passed, while its other fields, such as
// refusesRateChange, are kept. The reading counts hundredths: 20485136 is 204851.36.
sim::SimConfig lineWithMeterAndNode(sim::Dlt645MeterConfig meter = {}) {
  sim::SimConfig config;
  meter.address = "000000000001";
  meter.reading = 20485136;
  // The factory holds its own copy of the configuration, because the simulator may build the
  // device after this function has returned.
  config.devices.emplace_back(
      sim::ModelDeviceConfig{"645", [meter] { return std::make_unique<sim::Dlt645Meter>(meter); }});
  sim::Dlt645NodeConfig node;
  node.address = "000010000009";
  node.password = "00000000";
  config.devices.emplace_back(
      sim::ModelDeviceConfig{"645node", [node] { return std::make_unique<sim::Dlt645Node>(node); }});
  return config;
}

class Page645OnSim : public ::testing::Test {
 protected:
  explicit Page645OnSim(sim::Dlt645MeterConfig meter = {}) : st(lineWithMeterAndNode(meter)) {
    choosePage(st.f(), "ts645");
    st.dialogs.answerOk = true;
    dlt645Controls(st.f()).edtDz.setText("000000000001");
  }
  TFrmMain& f() { return st.f(); }
  Dlt645Controls& p() { return f().pageControls<Dlt645Controls>(); }
  sim::Dlt645Meter& meter() { return *st.sim().bus().find<sim::Dlt645Meter>(); }
  SimStation st;
};

}  // namespace

TEST_F(Page645OnSim, ReadsWritesAndIsRefused) {
  ASSERT_EQ(f().cbCommPort.text(), "SIM");
  f().click(p().btnDb);
  EXPECT_EQ(dlt645Controls(f()).lblTxzt.caption(), "读表成功");
  EXPECT_EQ(p().edtDs.text(), "204851");

  // The first read showed the whole part alone; choice 3 shows the same stored reading with its
  // hundredths.
  p().rgpXy.setItemIndex(3);
  f().click(p().btnDb);
  EXPECT_EQ(p().edtDs.text(), "204851.36");

  p().edtDs.setText("123456");
  f().click(p().btnXds);
  EXPECT_EQ(dlt645Controls(f()).lblTxzt.caption(), "写操作成功");
  // The box holds whole units and the meter hundredths, so 123456 arrives as 12345600.
  EXPECT_EQ(meter().reading(), 12345600u);

  // The write above went through with the password the page starts with. This one is refused, and
  // the valve status must stay at 00.
  p().edtOm.setText("02454546");
  f().click(p().btnFg);
  EXPECT_EQ(dlt645Controls(f()).lblTxzt.caption(), "密码错");
  EXPECT_EQ(meter().valveStatus(), 0x00);
}

TEST_F(Page645OnSim, AddressChangeIsLoggedAndTheMeterMoves) {
  // The read has to come first: the log line takes the old address and the reading from its
  // answer, as the address box already holds the new address when the write is sent.
  f().click(p().btnDb);  // LastMeterAddress from the answer
  dlt645Controls(f()).edtDz.setText("000000000042");
  f().click(p().btnXdz);
  EXPECT_EQ(dlt645Controls(f()).lblTxzt.caption(), "写操作成功");
  EXPECT_EQ(sim::dlt645AddressText(meter().address()), "000000000042");
  ASSERT_EQ(f().logMemo.lines().size(), 1u);
  // Old address, new address, then the reading without its hundredths.
  EXPECT_NE(f().logMemo.lines()[0].find(",000000000001,000000000042,204851"), std::string::npos);
}

TEST_F(Page645OnSim, AcceptedRateChangeMovesThePortAndTheMeter) {
  p().rgpBtl.setItemIndex(2);
  f().click(p().btnXbtl);
  EXPECT_EQ(dlt645Controls(f()).lblTxzt.caption(), "速率请求成功");
  EXPECT_EQ(meter().baud(), 4800);
  EXPECT_EQ(st.port.settings().baudRate, 4800);
  // This read goes out at 4800, so it succeeds only if both ends have changed over.
  f().click(p().btnDb);
  EXPECT_EQ(dlt645Controls(f()).lblTxzt.caption(), "读表成功");
}

class RefusingMeterOnSim : public Page645OnSim {
 protected:
  // Static because it runs while the base class is being built, before this object exists.
  static sim::Dlt645MeterConfig refusing() {
    sim::Dlt645MeterConfig c;
    c.refusesRateChange = true;
    return c;
  }
  RefusingMeterOnSim() : Page645OnSim(refusing()) {}
};

TEST_F(RefusingMeterOnSim, RefusedRateChangeKeepsThePort) {
  p().rgpBtl.setItemIndex(3);
  f().click(p().btnXbtl);
  EXPECT_EQ(dlt645Controls(f()).lblTxzt.caption(), "否认速率请求");
  // Choice 1 is 2400, the rate the port still has. The refused choice must not reach the station's
  // rate group, or the next read would go out at a rate the meter does not use.
  EXPECT_EQ(f().rgpBaud.itemIndex(), 1);
  EXPECT_EQ(st.port.settings().baudRate, 2400);
  // The meter reports 0 as it has taken no new rate.
  EXPECT_EQ(meter().baud(), 0);
}

// A meter not open for programming: every set comes back C4H with 04H
// (the page's "密码错"), ends its exchange as refused and changes nothing;
// reads and the valve still work, and the tally says what it was asked.
class SetRefusingMeterOnSim : public Page645OnSim {
 protected:
  static sim::Dlt645MeterConfig locked() {
    sim::Dlt645MeterConfig c;
    c.refusesSet = true;
    return c;
  }
  SetRefusingMeterOnSim() : Page645OnSim(locked()) {
    f().outcomeListeners.push_back([this](const ExchangeOutcome& o) { verdicts.push_back(verdictName(o.verdict)); });
  }
  std::vector<std::string> verdicts;
};

TEST_F(SetRefusingMeterOnSim, RefusesEverySetAndKeepsWhatItHad) {
  f().click(p().btnDb);
  ASSERT_EQ(dlt645Controls(f()).lblTxzt.caption(), "读表成功");
  struct Set {
    const char* what;
    Control Dlt645Controls::*button;
    Control Dlt645Controls::*edit;
    const char* text;
  };
  for (const Set& set : {Set{"address", &Dlt645Controls::btnXdz, &Dlt645Controls::edtDz, "000000000042"},
                         Set{"reading", &Dlt645Controls::btnXds, &Dlt645Controls::edtDs, "123456"},
                         Set{"device number", &Dlt645Controls::btnXsbh, &Dlt645Controls::edtSbh, "000000000077"},
                         Set{"password", &Dlt645Controls::btnMs, &Dlt645Controls::edtNm, "11111111"},
                         Set{"clear", &Dlt645Controls::btnQl, &Dlt645Controls::edtOm, "02454545"}}) {
    verdicts.clear();
    (p().*set.edit).setText(set.text);
    f().click(p().*set.button);
    EXPECT_EQ(dlt645Controls(f()).lblTxzt.caption(), "密码错") << set.what;
    EXPECT_EQ(verdicts, std::vector<std::string>{"refused"}) << set.what;
    dlt645Controls(f()).edtDz.setText("000000000001");
  }
  EXPECT_EQ(sim::dlt645AddressText(meter().address()), "000000000001");
  EXPECT_EQ(meter().reading(), 20485136u);
  EXPECT_EQ(meter().password(), (Bytes{0x02, 0x45, 0x45, 0x45}));
  EXPECT_TRUE(f().logMemo.lines().empty());  // no address change to log
  f().click(p().btnDsbh);
  EXPECT_EQ(p().edtSbh.text(), "000000000000");

  f().click(p().btnFg);
  EXPECT_EQ(dlt645Controls(f()).lblTxzt.caption(), "写操作成功");
  EXPECT_EQ(meter().valveStatus(), 0x01);
  EXPECT_EQ(meter().tally().askedText(),
            "clear 1, read 2, set address 1, set device number 1, set password 1, set reading 1, valve 1");
}

class InterferenceCountOnSim : public Page645OnSim {
 protected:
  static sim::Dlt645MeterConfig counted() {
    sim::Dlt645MeterConfig c;
    // The two halves differ, so bytes in the wrong order would show as 3412 and fail the test.
    c.interference = 1234;
    return c;
  }
  InterferenceCountOnSim() : Page645OnSim(counted()) {}
};

// The station shows the two count bytes in the order they arrive, so the
// simulated meter's count must read the right way round.
TEST_F(InterferenceCountOnSim, ShowsTheMetersCountAsItStands) {
  f().click(p().btnCgrcs);
  EXPECT_EQ(dlt645Controls(f()).lblTxzt.caption(), "读磁干扰次数成功");
  EXPECT_EQ(p().lblCgrcs.caption(), "1234");
}

TEST_F(Page645OnSim, NodeAnswersOnlyAtItsFramingAndTheMeterAfterwards) {
  // The node's request at the meters' framing: the node never hears it.
  const Bytes openNode = build645Frame(dlt645AddressBytes("000010000009"), 0x04,
                                       {0x3B, 0xC0, 0x00, 0x00, 0x00, 0x00});
  // Sent directly and not through the page's button, so nothing switches the port to the node's
  // framing first.
  Send645Frame(f(), openNode);
  EXPECT_FALSE(f().state.AnswerOk);
  EXPECT_FALSE(st.sim().bus().find<sim::Dlt645Node>()->open());

  p().edJAddress645.setText("000010000009");
  // The button does switch the framing, and the same node now opens and returns its address.
  f().click(p().BitOpenZJ0C645);
  EXPECT_EQ(dlt645Controls(f()).lblTxzt.caption(), "写操作成功");
  EXPECT_TRUE(st.sim().bus().find<sim::Dlt645Node>()->open());
  EXPECT_EQ(p().edJAddress645.text(), "000010000009");

  // Back at the meters' framing, the meter answers again.
  f().click(p().btnDb);
  EXPECT_EQ(dlt645Controls(f()).lblTxzt.caption(), "读表成功");
  // Closing comes after a meter read, so the framing has to change to the node's a second time.
  f().click(p().BitCloseZJ0C645);
  EXPECT_FALSE(st.sim().bus().find<sim::Dlt645Node>()->open());
}

TEST(Page645OnTheStationsSimPort, DefaultLineHoldsA645MeterAndNodeBesideTheWaterMeter) {
  SimStation st(sim::defaultSimConfig());
  TFrmMain& f = st.f();
  Dlt645Controls& p = f.pageControls<Dlt645Controls>();
  f.click(internalControls(f).btnReadMeter);
  EXPECT_EQ(internalControls(f).lblStatus.caption(), "读表成功");

  // The page's own default address reaches the line's 645 meter.
  choosePage(f, "ts645");
  ASSERT_EQ(dlt645Controls(f).edtDz.text(), "000000000000");
  f.click(p.btnDb);
  EXPECT_EQ(dlt645Controls(f).lblTxzt.caption(), "读表成功");
  EXPECT_EQ(p.edtDs.text(), "1234");
  p.edJAddress645.setText("000010000009");
  f.click(p.BitOpenZJ0C645);
  EXPECT_EQ(dlt645Controls(f).lblTxzt.caption(), "写操作成功");
}

}  // namespace velmora::test
