// velmora-cli drives the station against velmora-sim on a pty: every byte
// goes through the Qt serial adapter, the pty and the simulator's own
// framing and timing, so both sides' readings of the protocol must agree.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>

#include "tests/e2e/CliFixture.h"

namespace velmora::sim::test {
namespace {

// The request carries FF FF FF FF as its address, so the meter answers without being named, and
// the 00000001 in edtAddress comes from the answer.
TEST_F(CliAgainstSim, ReadsTheMeter) {
  startSim({"--meter", "00000001,reading=1234,type=43"});
  const CliResult r = cli({"click:btnReadMeter", "show:lblStatus", "show:lblValue", "show:edtAddress", "show:lblMType",
                           "show:lblMStatus", "show:@InternalCounts"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.value("lblStatus"), "读表成功") << r.out;
  EXPECT_EQ(r.value("lblValue"), "1234");
  EXPECT_EQ(r.value("edtAddress"), "00000001");
  EXPECT_EQ(r.value("lblMType"), "水表");
  EXPECT_EQ(r.value("lblMStatus"), "正常");
  EXPECT_EQ(r.value("@InternalCounts"), "1/1");
  EXPECT_NE(simLog().find("request FE FE FE 42 42 42 42 53 FF FF FF FF 52 2D 3E 45"), std::string::npos);
}

TEST_F(CliAgainstSim, SelfTestShowsTheWheelPositions) {
  // Positions are listed from the ones wheel up. Each must show as the range that holds it: 1.1 as
  // 1.00-1.25, 3.3 as 3.25-3.50. The last range is wider and wraps round, so 9.6 shows as
  // 9.50-0.00.
  startSim({"--meter", "00000001,wheels=5,positions=1.1/3.3/0.1/9.6/5.3"});
  // The self-test runs from the automatic cycle: a tick every second.
  const CliResult r = cli({"rgpType=2", "setTime=1", "rgLBTestMode=1", "cbxTest=1", "wait:2500", "cbxTest=0",
                           "show:lblStatus", "show:lblg", "show:lbls", "show:lblb", "show:lblq", "show:lblw",
                           "show:gdTest", "show:@WheelCount"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.value("lblStatus"), "表自检成功") << r.out;
  EXPECT_EQ(r.value("@WheelCount"), "5");
  EXPECT_EQ(r.value("lblg"), "0x10 1.00-1.25");
  EXPECT_EQ(r.value("lbls"), "0x14 3.25-3.50");
  EXPECT_EQ(r.value("lblb"), "0x00 0.00-0.25");
  EXPECT_EQ(r.value("lblq"), "0x04 9.50-0.00");
  EXPECT_EQ(r.value("lblw"), "0x1D 5.25-5.50");
  EXPECT_NE(r.out.find("gdTest=个位|200|30|30|30|30\n"), std::string::npos) << r.out;
}

TEST_F(CliAgainstSim, SetAddressWritesItsHistoryLineAndTheMeterMoves) {
  startSim({"--meter", "00000001,reading=1234"});
  // The read comes first because the history line needs the old address and the reading 1234; the
  // box is then overwritten with the new address.
  const CliResult r = cli({"click:btnReadMeter", "edtAddress=00000002", "click:btnSetAddress", "show:lblStatus",
                           "show:@LastMeterAddress", "show:@HistoryDir", "show:@HistoryFileName"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("box: 提示窗口: 确定需要设置表地址吗？"), std::string::npos) << r.out;
  EXPECT_EQ(r.value("lblStatus"), "地址设置成功") << r.out;
  // After an accepted write the last known address is the new one, so a further change would be
  // logged from there.
  EXPECT_EQ(r.value("@LastMeterAddress"), "00000002");

  const std::string dir = r.value("@HistoryDir");
  // rfind from position 0 with result 0 tests for a prefix: the history must lie below the test's
  // own home folder.
  EXPECT_EQ(dir.rfind(home + "/HistoryDaily/", 0), 0u) << dir;
  std::ifstream history(dir + r.value("@HistoryFileName"), std::ios::binary);
  ASSERT_TRUE(history) << "no history file " << dir << r.value("@HistoryFileName");
  std::ostringstream text;
  text << history.rdbuf();
  EXPECT_NE(text.str().find(",00000001,00000002,1234"), std::string::npos) << text.str();

  // The meter now answers only at its new address.
  const CliResult again = cli({"ckBroadcast=0", "edtAddress=00000002", "click:btnReadMeter", "show:lblStatus",
                               "edtAddress=00000001", "click:btnReadMeter", "show:lblStatus"});
  ASSERT_EQ(again.status, 0) << again.out;
  EXPECT_NE(again.out.find("lblStatus=读表成功\n"), std::string::npos) << again.out;
  EXPECT_NE(again.out.find("lblStatus=失败\n"), std::string::npos) << again.out;
}

TEST_F(CliAgainstSim, ListPassOverThreeMetersOnOneBus) {
  startSim({"--meter", "00000001,reading=11", "--meter", "00000002,reading=22", "--meter", "00000003,reading=33"});
  // Success lines must be switched on for Memo3 to name the meters. The three list entries ticked
  // are 1 to 3, and one click then reads them one after another.
  const CliResult r = cli({"ckLogOKMeterRead=1", "ckAssignSelectedMeterList=1", "cklbMeterList[1]=1",
                           "cklbMeterList[2]=1", "cklbMeterList[3]=1", "click:btnReadMeter", "show:lblStatus",
                           "show:lblValue", "show:edtAddress", "show:@InternalCounts", "show:Memo3"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("box: 提示窗口: 您确定需要对指定的多个表号进行读表吗？"), std::string::npos) << r.out;
  EXPECT_EQ(r.value("@InternalCounts"), "3/3") << r.out;
  // Value and address boxes keep the last meter of the pass, so they show 33 and 00000003; the
  // memo is what proves the other two.
  EXPECT_EQ(r.value("lblValue"), "33");
  EXPECT_EQ(r.value("edtAddress"), "00000003");
  const std::string memo = r.value("Memo3");
  for (const char* address : {"00000001", "00000002", "00000003"}) {
    EXPECT_NE(memo.find(std::string(" ") + address + " 读表成功"), std::string::npos) << memo;
  }
  const std::string log = simLog();
  // The simulator's log is checked as well, so that three successes cannot come from one meter
  // answering three times.
  for (const char* address : {"00000001", "00000002", "00000003"}) {
    EXPECT_NE(log.find(std::string("answer meter ") + address), std::string::npos) << log;
  }
}

TEST_F(CliAgainstSim, EchoingConverterNoiseAndSplitAnswer) {
  // Echo, noise and a split answer come together, so the station must drop the first two and join
  // the four pieces.
  startSim({"--echo", "--meter", "00000001,reading=1234,noise,split=4"});
  const CliResult r = cli({"click:btnReadMeter", "show:lblStatus", "show:lblValue", "show:edtR"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.value("lblStatus"), "读表成功") << r.out;
  EXPECT_EQ(r.value("lblValue"), "1234");
  // The text must begin with the answer's own 53 53 53 53 and the address 01 00 00 00, low byte
  // first. An echo or noise left in front would shift it.
  EXPECT_EQ(r.value("edtR").rfind("53 53 53 53 42 01 00 00 00 52 ", 0), 0u) << r.value("edtR");
}

TEST_F(CliAgainstSim, AutomaticModeCountsAnsweredTicks) {
  startSim({"--meter", "00000001"});
  // Ticks come every second, so 3500 ms gives about three. The 300 ms after switching off let an
  // exchange under way finish before the counts are shown.
  const CliResult r = cli({"setTime=1", "cbxTest=1", "wait:3500", "cbxTest=0", "wait:300", "show:lblCount",
                           "show:@InternalCounts", "show:lblStatus"});
  ASSERT_EQ(r.status, 0) << r.out;
  const auto [total, ok] = counts(r.value("lblCount"));
  // Two to four ticks are accepted because both programs run in real time and a tick may fall on
  // either side of the limits; what must hold exactly is that the two counts agree.
  EXPECT_GE(total, 2) << r.out;
  EXPECT_LE(total, 4) << r.out;
  EXPECT_EQ(ok, total) << r.out;
  EXPECT_EQ(r.value("@InternalCounts"), r.value("lblCount"));
  EXPECT_EQ(r.value("lblStatus"), "读表成功");
}

TEST_F(CliAgainstSim, AutomaticModeCountsTimeoutsOfABadMeter) {
  // Here the closing wait is 1000 ms instead of 300, since the last exchange ends by time-out and
  // not by an answer, and its result must be in before the label is shown.
  startSim({"--meter", "00000001,badcrc"});
  const CliResult r = cli({"setTime=1", "cbxTest=1", "wait:3500", "cbxTest=0", "wait:1000", "show:lblCount",
                           "show:lblStatus"});
  ASSERT_EQ(r.status, 0) << r.out;
  const auto [total, ok] = counts(r.value("lblCount"));
  EXPECT_GE(total, 2) << r.out;
  // An answer with a wrong check value must count in the total but not as a success.
  EXPECT_EQ(ok, 0) << r.out;
  EXPECT_EQ(r.value("lblStatus"), "失败");
  // The meter did answer every tick; only its check value was wrong.
  const std::string log = simLog();
  EXPECT_NE(log.find("answer meter 00000001"), std::string::npos) << log;
}

}  // namespace
}  // namespace velmora::sim::test
