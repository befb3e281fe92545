// The M-Bus page over a scripted port: what it writes for each command, how
// it reads a meter to its last telegram with the FCB the standard asks for,
// what it shows and counts, and the outcome of every request.
#include <gtest/gtest.h>

#include "protocols/mbus/MbusCommands.h"
#include "protocols/mbus/MbusLink.h"
#include "tests/mbus/MbusStation.h"

using namespace velmora;
using namespace velmora::test;

namespace {

// libmbus test-frames/EFE_Engelmann-WaterStar.hex: a RSP_UD from primary
// address 0BH (11), identification 04990254.
const Bytes kWaterStar = hexBytes(
    "68 51 51 68 08 0B 72 54 02 99 04 C5 14 00 06 0C 27 00 00 04 78 2E 25 4C 00 04 6D 0A 0C CD 13 04 13 4C 01 00 "
    "00 44 13 4B 01 00 00 84 01 13 4C 01 00 00 42 6C BF 1C 02 6C DF 1C 04 3B 00 00 00 00 14 3B 16 08 00 00 02 23 "
    "A7 04 01 FD 17 00 04 90 28 08 00 00 00 3F 16");
const Bytes kAck{0xE5};

// A RSP_UD from address 1 with one volume record (litres in BCD) and, when
// more, DIF 1FH.
Bytes telegram(unsigned litres, bool more, std::uint8_t address = 1) {
  Bytes d = hexBytes("78 56 34 12 93 15 01 07 00 00 00 00 0C 13");
  for (int i = 0; i < 4; ++i) {
    d.push_back(static_cast<std::uint8_t>((litres % 100 / 10) << 4 | litres % 10));
    litres /= 100;
  }
  if (more) d.push_back(0x1F);
  return mbusLongFrame(0x08, address, 0x72, d);
}

std::vector<std::string> hexWrites(MbusStation& st) {
  std::vector<std::string> out;
  for (const Bytes& w : st.port.writes()) out.push_back(hexText(w));
  return out;
}

using V = ExchangeVerdict;

}  // namespace

TEST(MbusPage, ReadsAMeterByPrimaryAddressAndShowsItsRecords) {
  MbusStation st;
  MbusControls& c = st.c();
  EXPECT_EQ(c.tsMBUS.caption(), "M-Bus协议");
  // What the page shows when each outcome is told, as the record reads it.
  std::vector<std::string> volumeAtOutcome;
  st.f().outcomeListeners.push_back([&c, &volumeAtOutcome](const ExchangeOutcome&) { volumeAtOutcome.push_back(c.edMBUSVolume.text()); });
  c.edMBUSAddr.setText("11");
  st.port.answerNext(ScriptedReply(kAck));
  st.port.answerNext(ScriptedReply(kWaterStar, 30, 3));
  st.click(c.btnReadMBUS);

  EXPECT_EQ(hexWrites(st), (std::vector<std::string>{hexText(mbusSndNke(11)), hexText(mbusReqUd2(11, true))}));
  EXPECT_EQ(st.verdicts(), (std::vector<V>{V::Answered, V::Answered}));
  EXPECT_EQ(c.lblTxztMBUS.caption(), "读表成功");
  EXPECT_EQ(c.lblCountMBUS.caption(), "2/2");
  EXPECT_EQ(c.edMBUSIdent.text(), "04990254");
  EXPECT_EQ(c.lblMBUSManufacturer.caption(), "EFE");
  EXPECT_EQ(c.lblMBUSMedium.caption(), "温水（30–90°C）");
  EXPECT_EQ(c.lblMBUSStatus.caption(), "异常/报警，电源电压低，厂家状态20H");
  EXPECT_EQ(c.edMBUSVolume.text(), "0.332 m³");
  EXPECT_EQ(c.edMBUSEnergy.text(), "");
  const std::vector<std::string> rows = st.tableRows();
  ASSERT_EQ(rows.size(), 12u);
  EXPECT_EQ(rows[2], "体积|0.332 m³|0|0");
  EXPECT_EQ(rows[4], "体积|0.332 m³|2|0");
  EXPECT_EQ(rows[8], "体积流量（最大值）|2.070 m³/h|0|0");
  EXPECT_EQ(c.gdMBUSRecords.cell(0, 0), "名称");
  // The record keeps what the page showed with the answer.
  ASSERT_EQ(st.outcomes.size(), 2u);
  EXPECT_EQ(volumeAtOutcome, (std::vector<std::string>{"", "0.332 m³"}));
  EXPECT_EQ(st.entry().recordedValues, (std::vector<Control*>{&c.edMBUSIdent, &c.edMBUSVolume, &c.edMBUSEnergy, &c.lblMBUSStatus}));
  EXPECT_EQ(hexText(st.outcomes[1].answer), hexText(kWaterStar));
}

TEST(MbusPage, ExchangesRunAtEightDataBitsEvenParityOneStopBitAndAnotherPageGets8N2Back) {
  MbusStation st;
  std::vector<PortFraming> during;
  st.port.responder = [&st, &during](const Bytes&) {
    during.push_back(st.port.framing());
    return std::vector<ScriptedReply>{};
  };
  st.click(st.c().btnReadMBUS);
  st.entry().tickCommand();
  EXPECT_EQ(during, (std::vector<PortFraming>{{8, Parity::Even, 1, true}, {8, Parity::Even, 1, true}}));
  EXPECT_EQ(st.port.settings().baudRate, 2400);
  st.f().selectPageByOperator(st.f().pageForProtocol(0)->tab);
  EXPECT_EQ(st.port.framing(), (PortFraming{8, Parity::None, 2, false}));
  st.f().selectPageByOperator(st.entry().tab);
  EXPECT_EQ(st.port.framing(), (PortFraming{8, Parity::Even, 1, true}));
}

TEST(MbusPage, FollowsEveryTelegramTogglingTheFcbAndStopsAtTheLimit) {
  MbusStation st;
  MbusControls& c = st.c();
  c.edMBUSAddr.setText("1");
  st.port.answerNext(ScriptedReply(kAck));
  st.port.answerNext(ScriptedReply(telegram(1000, true)));
  st.port.answerNext(ScriptedReply(telegram(2000, true)));
  st.port.answerNext(ScriptedReply(telegram(3000, false)));
  st.click(c.btnReadMBUS);
  EXPECT_EQ(hexWrites(st), (std::vector<std::string>{"10 40 01 41 16 ", "10 7B 01 7C 16 ", "10 5B 01 5C 16 ",
                                                     "10 7B 01 7C 16 "}));
  EXPECT_EQ(st.tableRows(), (std::vector<std::string>{"体积|1.000 m³|0|0", "体积|2.000 m³|0|0", "体积|3.000 m³|0|0"}));
  EXPECT_EQ(c.lblCountMBUS.caption(), "4/4");

  // A meter that always has more is followed to the limit, then left.
  MbusStation endless;
  endless.c().edMBUSAddr.setText("1");
  endless.c().ckMBUSReset.setChecked(false);
  endless.port.responder = [](const Bytes&) { return std::vector<ScriptedReply>{ScriptedReply(telegram(1000, true))}; };
  endless.click(endless.c().btnReadMBUS);
  EXPECT_EQ(endless.port.writes().size(), static_cast<std::size_t>(kMbusMaxTelegrams));
  EXPECT_EQ(endless.tableRows().size(), static_cast<std::size_t>(kMbusMaxTelegrams));
}

TEST(MbusPage, ALostTelegramIsAskedForAgainWithTheSameFcb) {
  MbusStation st;
  MbusControls& c = st.c();
  c.edMBUSAddr.setText("1");
  c.ckMBUSReset.setChecked(false);
  st.port.answerNext(ScriptedReply(telegram(1000, false)));
  st.click(c.btnReadMBUS);  // FCB 1, answered
  st.click(c.btnReadMBUS);  // FCB 0, no answer
  st.port.answerNext(ScriptedReply(telegram(1000, false)));
  st.click(c.btnReadMBUS);  // FCB 0 again
  EXPECT_EQ(hexWrites(st), (std::vector<std::string>{"10 7B 01 7C 16 ", "10 5B 01 5C 16 ", "10 5B 01 5C 16 "}));
  EXPECT_EQ(st.verdicts(), (std::vector<V>{V::Answered, V::TimedOut, V::Answered}));
  EXPECT_EQ(c.lblCountMBUS.caption(), "3/2");
}

TEST(MbusPage, OneOutcomePerRequestForRefusalsDamagedAnswersNoiseAndOtherMeters) {
  struct Case {
    const char* name;
    Bytes answer;
    V verdict;
    const char* status;
    const char* counts;
  } cases[] = {
      {"application error (CI 70H)", mbusLongFrame(0x08, 1, 0x70, {0x02}), V::Refused, "表计报告应用错误2", "1/0"},
      {"bad sum", [] {
         Bytes b = telegram(1000, false);
         b[b.size() - 2] ^= 0xFF;
         return b;
       }(), V::Corrupt, "失败", "1/0"},
      {"noise before the answer", [] {
         Bytes b{0x00, 0xFF, 0x68, 0x53, 0xE0};
         const Bytes t = telegram(1000, false);
         b.insert(b.end(), t.begin(), t.end());
         return b;
       }(), V::Answered, "读表成功", "1/1"},
      {"another meter's answer", telegram(1000, false, 2), V::TimedOut, "失败", "1/0"},
      {"an acknowledgement where data are awaited", kAck, V::TimedOut, "失败", "1/0"},
  };
  for (const Case& k : cases) {
    MbusStation st;
    st.c().edMBUSAddr.setText("1");
    st.c().ckMBUSReset.setChecked(false);
    st.port.answerNext(ScriptedReply(k.answer));
    st.click(st.c().btnReadMBUS);
    EXPECT_EQ(st.verdicts(), std::vector<V>{k.verdict}) << k.name;
    EXPECT_EQ(st.c().lblTxztMBUS.caption(), k.status) << k.name;
    EXPECT_EQ(st.c().lblCountMBUS.caption(), k.counts) << k.name;
  }
}

TEST(MbusPage, AddressesOutsideTheStandardsRangesAreRefusedBeforeAnythingIsSent) {
  for (const char* bad : {"251", "253", "255", "-1", "abc", "", "1000"}) {
    MbusStation st;
    st.c().edMBUSAddr.setText(bad);
    st.click(st.c().btnReadMBUS);
    EXPECT_TRUE(st.port.writes().empty()) << bad;
    EXPECT_EQ(st.errorBoxes(), std::vector<std::string>{"地址输入错误！"}) << bad;
  }
  for (const char* good : {"0", "250", "254"}) {
    MbusStation st;
    st.c().edMBUSAddr.setText(good);
    st.click(st.c().btnReadMBUS);
    EXPECT_EQ(st.port.writes().size(), 1u) << good;
    EXPECT_TRUE(st.errorBoxes().empty()) << good;
  }
  for (const char* bad : {"1234567", "1234567X", "123456789"}) {
    MbusStation st;
    st.c().rgMBUSAddrMode.setItemIndex(1);
    st.c().edMBUSSecondary.setText(bad);
    st.click(st.c().btnReadMBUS);
    EXPECT_TRUE(st.port.writes().empty()) << bad;
    EXPECT_EQ(st.errorBoxes(), std::vector<std::string>{"次地址输入错误！"}) << bad;
  }
}

TEST(MbusPage, ReadsBySecondaryAddressAfterTheSelection) {
  MbusStation st;
  MbusControls& c = st.c();
  c.rgMBUSAddrMode.setItemIndex(1);
  c.edMBUSSecondary.setText("12345678");
  c.edMBUSManufacturer.setText("els");
  c.edMBUSMedium.setText("7");
  st.port.answerNext(ScriptedReply(kAck));
  st.port.answerNext(ScriptedReply(telegram(4321, false, 0)));
  st.click(c.btnReadMBUS);
  ASSERT_EQ(st.port.writes().size(), 2u);
  EXPECT_EQ(hexText(st.port.writes()[0]), hexText(hexBytes("68 0B 0B 68 73 FD 52 78 56 34 12 93 15 FF 07 84 16")));
  EXPECT_EQ(hexText(st.port.writes()[1]), hexText(mbusReqUd2(0xFD, false)));
  EXPECT_EQ(c.edMBUSVolume.text(), "4.321 m³");

  // No meter takes the selection: nothing is read.
  MbusStation none;
  none.c().rgMBUSAddrMode.setItemIndex(1);
  none.click(none.c().btnReadMBUS);
  EXPECT_EQ(none.port.writes().size(), 1u);
  EXPECT_EQ(none.verdicts(), std::vector<V>{V::TimedOut});
}

TEST(MbusPage, SetsThePrimaryAddressWithAHistoryLineOnlyWhenAcknowledged) {
  MbusStation st;
  MbusControls& c = st.c();
  c.edMBUSAddr.setText("0");
  c.edMBUSNewAddr.setText("17");
  st.port.answerNext(ScriptedReply(kAck));
  st.click(c.btnSetAddrMBUS);
  ASSERT_EQ(st.port.writes().size(), 1u);
  EXPECT_EQ(hexText(st.port.writes()[0]), hexText(hexBytes("68 06 06 68 73 00 51 01 7A 11 50 16")));
  EXPECT_EQ(c.edMBUSAddr.text(), "17");
  EXPECT_EQ(c.lblTxztMBUS.caption(), "设置主地址成功");
  ASSERT_EQ(st.f().logMemo.lines().size(), 1u);
  EXPECT_NE(st.f().logMemo.lines()[0].find(",0,17,"), std::string::npos) << st.f().logMemo.lines()[0];

  st.click(c.btnSetAddrMBUS);  // from 17, unanswered
  EXPECT_EQ(st.f().logMemo.lines().size(), 1u);
  EXPECT_EQ(c.edMBUSAddr.text(), "17");

  for (const char* bad : {"251", "", "x"}) {
    MbusStation refused;
    refused.c().edMBUSNewAddr.setText(bad);
    refused.click(refused.c().btnSetAddrMBUS);
    EXPECT_TRUE(refused.port.writes().empty()) << bad;
    EXPECT_EQ(refused.errorBoxes(), std::vector<std::string>{"地址输入错误！"}) << bad;
  }
  MbusStation cancelled;
  cancelled.dialogs.answerOk = false;
  cancelled.click(cancelled.c().btnSetAddrMBUS);
  EXPECT_TRUE(cancelled.port.writes().empty());
}

TEST(MbusPage, ChangesTheBaudRateOnlyAfterTheConfirmation) {
  const int rates[8] = {300, 600, 1200, 2400, 4800, 9600, 19200, 38400};
  for (int i = 0; i < 8; ++i) {
    MbusStation st;
    st.c().edMBUSAddr.setText("5");
    st.c().rgpNewBaudMBUS.setItemIndex(i);
    st.port.answerNext(ScriptedReply(kAck));
    st.click(st.c().btnSetBaudMBUS);
    ASSERT_EQ(st.port.writes().size(), 1u);
    EXPECT_EQ(st.port.writes()[0][6], 0xB8 + i);
    ASSERT_FALSE(st.dialogs.boxes.empty());
    EXPECT_EQ(st.dialogs.boxes[0].text, "确定需要把表的波特率改为" + std::to_string(rates[i]) + "吗？");
    EXPECT_EQ(st.c().lblTxztMBUS.caption(), "表的波特率已改为" + std::to_string(rates[i]));
  }
  MbusStation cancelled;
  cancelled.dialogs.answerOk = false;
  cancelled.click(cancelled.c().btnSetBaudMBUS);
  EXPECT_TRUE(cancelled.port.writes().empty());
}

TEST(MbusPage, TheAutomaticTickReadsAndCountsTimeOuts) {
  MbusStation st;
  st.c().ckMBUSReset.setChecked(false);
  st.entry().tickCommand();
  st.entry().tickCommand();
  EXPECT_EQ(st.port.writes().size(), 2u);
  EXPECT_EQ(st.c().lblCountMBUS.caption(), "2/0");
  EXPECT_EQ(st.c().lblTxztMBUS.caption(), "失败");
}
