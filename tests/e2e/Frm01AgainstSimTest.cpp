// velmora-cli on the FRM01 page against velmora-sim's FRM01 meter on a pty:
// the station's frames go through the Qt serial adapter and the simulator's
// own reading of the protocol.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>

#include "tests/e2e/CliFixture.h"

namespace velmora::sim::test {
namespace {

// Runs the command-line program on its tab:tsKLM page against a simulated frm01 meter and compares
// the labels the page shows, the bytes in edtR and the requests the simulator logged. The
// constructor puts the tab step into firstSteps, so every run opens that page before its own
// steps. A test starts the simulator first, since cli() takes the port from it, and calls simLog()
// only after the last run against that simulator, because simLog() stops it.
class Frm01AgainstSim : public CliAgainstSim {
 protected:
  Frm01AgainstSim() { firstSteps = {"tab:tsKLM"}; }
};

TEST_F(Frm01AgainstSim, ReadsAddressAndDataThenSetsTheAddressWithItsHistoryLine) {
  startSim({"--meter", "frm01:1234,reading=567"});
  // Steps run in the order given and each show prints the control as it stands then, so a control
  // shown more than once is compared as a sequence through values().
  const CliResult r = cli({"click:btnKLMddz", "show:edtKLMbdz", "click:btnKLMdsj", "show:lblKLMtxzt", "show:lblKLMds",
                        "show:lblCountklm", "edtKLMxdz=0057", "click:btnKLMsdz", "show:lblKLMtxzt", "show:edtKLMbdz",
                        "show:@HistoryDir", "show:@HistoryFileName", "click:btnKLMdsj", "show:lblKLMtxzt",
                        "show:edtR"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.values("edtKLMbdz"), (std::vector<std::string>{"1234", "0057"})) << r.out;
  EXPECT_EQ(r.values("lblKLMtxzt"), (std::vector<std::string>{"读表数据成功", "设表地址成功", "读表数据成功"})) << r.out;
  EXPECT_EQ(r.value("lblKLMds"), "0567");
  // Two clicks come before this show and the total is still 1, so the figures are not summed over
  // the clicks.
  EXPECT_EQ(r.value("lblCountklm"), "1/1");
  EXPECT_NE(r.out.find("box: 提示窗口: 确定需要设置表地址吗？"), std::string::npos) << r.out;
  // The meter moved: the last read went to 0057 and came back from it.
  EXPECT_EQ(r.value("edtR"), "BB DD 00 57 00 00 05 67 DD 00 57 00 00 05 67 ");

  std::ifstream history(r.value("@HistoryDir") + r.value("@HistoryFileName"), std::ios::binary);
  ASSERT_TRUE(history) << r.out;
  std::ostringstream text;
  text << history.rdbuf();
  EXPECT_NE(text.str().find(",1234,0057,0567"), std::string::npos) << text.str();

  const std::string log = simLog();
  // The set request carries the new address 0057 in both of its seven-byte copies, not the old
  // 1234.
  EXPECT_NE(log.find("request EE 00 57 00 00 00 00 EE 00 57 00 00 00 00"), std::string::npos) << log;
  EXPECT_NE(log.find("request DD 00 57 00 00 00 00 DD 00 57 00 00 00 00"), std::string::npos) << log;
}

TEST_F(Frm01AgainstSim, ValveAndAlarmCommandsOnAnEchoingLineWithSplitAnswers) {
  startSim({"--echo", "--meter", "frm01:0012,noise,split=4"});
  // The address is read first because no step types one in; the EA request in the log must then
  // carry 00 12.
  const CliResult r = cli({"click:btnKLMddz", "click:btnKLMgf", "show:lblKLMtxzt", "click:btnKLMkf", "show:lblKLMtxzt",
                        "click:btnKLMsbj", "show:lblKLMtxzt", "click:btnKLMdsj", "show:edtR"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.values("lblKLMtxzt"), (std::vector<std::string>{"阀门关闭成功", "阀门打开成功", "设置报警成功"})) << r.out;
  // The alarm shows in the status byte the meter reports.
  EXPECT_NE(r.value("edtR").find("BB DD 00 12 02 00 00 00 DD 00 12 02 00 00 00 "), std::string::npos) << r.value("edtR");
  const std::string log = simLog();
  EXPECT_NE(log.find("request EA 00 12 00 00 00 00 00 EA 00 12 00 00 00 00 00"), std::string::npos) << log;
}

TEST_F(Frm01AgainstSim, AutomaticModeCountsAnsweredTicksAndABadCopyFails) {
  startSim({"--meter", "frm01:0001,reading=42"});
  // The wait:300 after switching off lets a last open exchange finish; otherwise the answered half
  // could trail the total.
  const CliResult r = cli({"setTime=1", "cbxTest=1", "wait:3500", "cbxTest=0", "wait:300", "show:lblCountklm",
                        "show:lblKLMds", "show:lblKLMtxzt"});
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string counts = r.value("lblCountklm");
  const auto slash = counts.find('/');
  ASSERT_NE(slash, std::string::npos) << r.out;
  const long total = std::stol(counts.substr(0, slash));
  EXPECT_GE(total, 2) << r.out;
  EXPECT_EQ(counts.substr(slash + 1), counts.substr(0, slash)) << r.out;
  EXPECT_EQ(r.value("lblKLMds"), "0042");
  // No address was read or typed here, so the request goes out with 00 00, and the meter set to
  // 0001 still answers it.
  EXPECT_NE(simLog().find("request DD 00 00 00 00 00 00 DD 00 00 00 00 00 00"), std::string::npos);

  startSim({"--meter", "frm01:0001,badcopy"});
  const CliResult bad = cli({"click:btnKLMddz", "show:lblKLMtxzt", "show:lblCountklm"});
  ASSERT_EQ(bad.status, 0) << bad.out;
  EXPECT_EQ(bad.value("lblKLMtxzt"), "失败") << bad.out;
  EXPECT_EQ(bad.value("lblCountklm"), "1/0");
}

}  // namespace
}  // namespace velmora::sim::test
