// The M-Bus page through the station's SIM port, on virtual time, against
// the simulator's M-Bus meters: the default line, multi-telegram reads, a
// bus search on a line where meters that answer one selection collide, and
// re-addressing.
#include <gtest/gtest.h>

#include "model/OperatorActions.h"
#include "sim/mbus/MbusMeter.h"
#include "tests/mbus/MbusStation.h"

using namespace velmora;
using namespace velmora::test;

namespace {

std::vector<std::string> foundIds(MbusSimStation& st) {
  std::vector<std::string> ids;
  for (const std::string& item : st.c().lbMBUSFound.items()) ids.push_back(item);
  return ids;
}

}  // namespace

TEST(MbusOnSimPort, TheDefaultLineAnswersThePagesFirstRead) {
  MbusSimStation st(sim::defaultSimConfig());
  st.click(st.c().btnReadMBUS);
  EXPECT_EQ(st.c().lblTxztMBUS.caption(), "读表成功");
  EXPECT_EQ(st.c().edMBUSIdent.text(), "12345678");
  EXPECT_EQ(st.c().edMBUSVolume.text(), "1234.560 m³");
  EXPECT_EQ(st.c().lblMBUSMedium.caption(), "水");
  EXPECT_EQ(st.c().lblCountMBUS.caption(), "2/2");
}

TEST(MbusOnSimPort, TheMeterHearsNothingAtAnotherPagesFraming) {
  MbusSimStation st(mbusLine({"mbus:0"}));
  auto* meter = st.sim().bus().find<sim::MbusMeter>();
  ASSERT_NE(meter, nullptr);
  // A SND_NKE sent at the first page's 8N2 reaches no M-Bus UART.
  st.f().selectPageByOperator(st.f().pageForProtocol(0)->tab);
  st.port.write(mbusSndNke(0));
  st.loop.runFor(200);
  EXPECT_EQ(meter->tally().requests, 0);
  st.f().selectPageByOperator(st.entry().tab);
  st.click(st.c().btnReadMBUS);
  EXPECT_EQ(meter->tally().requests, 2);
}

TEST(MbusOnSimPort, ReadsEveryTelegramOfAMultiTelegramMeter) {
  MbusSimStation st(mbusLine({"mbus:3,volume=10.5,energy=4711,telegrams=3"}));
  st.c().edMBUSAddr.setText("3");
  st.click(st.c().btnReadMBUS);
  EXPECT_EQ(st.tableRows(), (std::vector<std::string>{"体积|10.500 m³|0|0", "能量|4711000 Wh|0|0",
                                                      "体积|9.500 m³|1|0", "体积|8.500 m³|2|0"}));
  EXPECT_EQ(st.c().edMBUSEnergy.text(), "4711000 Wh");
  EXPECT_EQ(st.c().lblCountMBUS.caption(), "4/4");
  EXPECT_EQ(st.sim().bus().find<sim::MbusMeter>()->lastTelegram(), 2);
}

TEST(MbusOnSimPort, TheMeterRepeatsATelegramWhoseAnswerWasLost) {
  // Every second request goes unanswered. The first REQ_UD2 is lost: the
  // station asks again with the same FCB and gets the first telegram, not
  // the second; then the second is lost, and asked for again it comes
  // (the meter does not move on to the first).
  MbusSimStation st(mbusLine({"mbus:3,telegrams=2,silent=2"}));
  st.c().edMBUSAddr.setText("3");
  st.click(st.c().btnReadMBUS);
  EXPECT_EQ(st.c().lblTxztMBUS.caption(), "失败");
  st.c().ckMBUSReset.setChecked(false);
  st.click(st.c().btnReadMBUS);
  EXPECT_EQ(st.tableRows(), (std::vector<std::string>{"体积|1234.560 m³|0|0"}));
  EXPECT_EQ(st.c().lblTxztMBUS.caption(), "失败");
  st.click(st.c().btnReadMBUS);
  EXPECT_EQ(st.tableRows(), (std::vector<std::string>{"体积|1233.560 m³|1|0"}));
  EXPECT_EQ(st.c().lblTxztMBUS.caption(), "读表成功");
}

TEST(MbusOnSimPort, TheSearchNarrowsCollisionsDigitByDigitAndListsEveryMeter) {
  MbusSimStation st(mbusLine({"mbus:1,id=12345678,man=ELS", "mbus:2,id=12345679,man=ACW,medium=02",
                              "mbus:3,id=87654321,version=2F"}));
  st.f().DelayTimer1.setInterval(300);
  st.click(st.c().btnSearchMBUS);
  EXPECT_EQ(foundIds(st), (std::vector<std::string>{"12345678 ELS 版本01 水", "12345679 ACW 版本01 电",
                                                    "87654321 VLM 版本2F 水"}));
  EXPECT_EQ(st.c().lblTxztMBUS.caption(), "搜索完成，找到3块表");
  // The two meters of 1234567x answered together down to the last digit:
  // their garbled telegrams count as corrupt exchanges.
  int corrupt = 0;
  for (ExchangeVerdict v : st.verdicts()) corrupt += v == ExchangeVerdict::Corrupt;
  EXPECT_GE(corrupt, 7);

  // A meter chosen in the list is read by its secondary address.
  operatorAction::choose(st.f(), st.c().lbMBUSFound, 1);
  st.click(st.c().btnUseMBUS);
  EXPECT_EQ(st.c().rgMBUSAddrMode.itemIndex(), 1);
  EXPECT_EQ(st.c().edMBUSSecondary.text(), "12345679");
  EXPECT_EQ(st.c().edMBUSManufacturer.text(), "ACW");
  st.click(st.c().btnReadMBUS);
  EXPECT_EQ(st.c().lblTxztMBUS.caption(), "读表成功");
  EXPECT_EQ(st.c().edMBUSIdent.text(), "12345679");
}

TEST(MbusOnSimPort, TheSearchHonoursTheManufacturerFilter) {
  MbusSimStation st(mbusLine({"mbus:1,id=12345678,man=ELS", "mbus:2,id=12345679,man=ACW"}));
  st.f().DelayTimer1.setInterval(300);
  st.c().edMBUSManufacturer.setText("ACW");
  st.click(st.c().btnSearchMBUS);
  EXPECT_EQ(foundIds(st), (std::vector<std::string>{"12345679 ACW 版本01 水"}));
}

TEST(MbusOnSimPort, SetsThePrimaryAddressOfTheSimulatedMeterAndReadsItThere) {
  MbusSimStation st(mbusLine({"mbus:0"}));
  st.c().edMBUSNewAddr.setText("42");
  st.click(st.c().btnSetAddrMBUS);
  EXPECT_EQ(st.sim().bus().find<sim::MbusMeter>()->primary(), 42);
  EXPECT_EQ(st.c().edMBUSAddr.text(), "42");
  EXPECT_EQ(st.f().logMemo.lines().size(), 1u);
  st.click(st.c().btnReadMBUS);
  EXPECT_EQ(st.c().lblTxztMBUS.caption(), "读表成功");

  st.c().rgpNewBaudMBUS.setItemIndex(5);
  st.click(st.c().btnSetBaudMBUS);
  EXPECT_EQ(st.sim().bus().find<sim::MbusMeter>()->baud(), 9600);
}

TEST(MbusOnSimPort, FaultKeysReachThePageAsTheirOutcomes) {
  struct Case {
    const char* meter;
    ExchangeVerdict verdict;
  } cases[] = {{"mbus:0,corrupt", ExchangeVerdict::Corrupt},
               {"mbus:0,silent", ExchangeVerdict::TimedOut},
               {"mbus:0,noise,split=3", ExchangeVerdict::Answered},
               {"mbus:0,apperror", ExchangeVerdict::Refused}};
  for (const Case& k : cases) {
    MbusSimStation st(mbusLine({k.meter}));
    st.c().ckMBUSReset.setChecked(false);
    st.click(st.c().btnReadMBUS);
    EXPECT_EQ(st.verdicts(), std::vector<ExchangeVerdict>{k.verdict}) << k.meter;
  }
}

TEST(MbusOnSimPort, DescriptionsAreReadAndRefusedWithTheirReason) {
  struct Case {
    const char* description;
    const char* error;
  } cases[] = {{"mbus:251", "an M-Bus meter starts with its primary address 0-250: 251"},
               {"mbus:1,id=1234", "id wants 8 digits: 1234"},
               {"mbus:1,man=E1S", "man wants three letters: E1S"},
               {"mbus:1,record=0C1", "record wants hex bytes: 0C1"},
               {"mbus:1,telegrams=0", "telegrams wants 1 to 99: 0"},
               {"mbus:1,volume=-1", "volume wants 0 to 99999.999: -1"}};
  for (const Case& k : cases) {
    sim::SimConfig config;
    std::string error;
    EXPECT_FALSE(sim::parseDeviceDescription(k.description, sim::InternalMeterConfig{}, config, error)) << k.description;
    EXPECT_NE(error.find(k.error), std::string::npos) << error;
  }
  sim::SimConfig config;
  std::string error;
  EXPECT_TRUE(sim::parseDeviceDescription("mbus: 7 , Man=abc, record=01FD1700", sim::InternalMeterConfig{}, config, error))
      << error;
}
