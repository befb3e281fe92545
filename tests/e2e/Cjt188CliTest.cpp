// velmora-cli on the 188 page against a 188 meter of velmora-sim on a pty:
// the station's requests and the model's reading of them must agree byte
// for byte through the Qt serial adapter.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <sstream>

#include "tests/e2e/CliFixture.h"

namespace velmora::sim::test {
namespace {

class Cjt188Cli : public CliAgainstSim {
 protected:
  Cjt188Cli() { firstSteps = {"tab:ts188"}; }
};

TEST_F(Cjt188Cli, ReadsAddressAndDataOfAGasMeter) {
  startSim({"--meter", "188:00000805000007,type=30,flow=4321.09,settle=4000,lowbattery"});
  const CliResult r = cli({"click:btnDD188", "show:lblTxzt188", "show:edtDz188", "show:rgpMType", "click:btnDs188",
                           "show:lblTxzt188", "show:lblDs188", "show:lblDs188Dong", "show:lblBatteryState188",
                           "show:lblDateTime188", "show:@Cjt188Counts"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("lblTxzt188=读表地址成功\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.value("edtDz188"), "00000805000007");
  EXPECT_EQ(r.value("lblDs188"), "004321.09") << r.out;
  EXPECT_EQ(r.value("lblDs188Dong"), "004000.00");
  EXPECT_EQ(r.value("lblBatteryState188"), "欠压");
  EXPECT_EQ(r.value("lblDateTime188"), "20180627130812");
  EXPECT_EQ(r.value("@Cjt188Counts"), "1/1");
  const std::string log = simLog();
  EXPECT_NE(log.find("FE FE FE 68 30 07 00 00 05 08 00 00 01 03 90 1F 00"), std::string::npos) << log;
}

TEST_F(Cjt188Cli, EncipheredValveCloseAndTheAutomaticWildcardRead) {
  startSim({"--echo", "--meter", "188:00000805000001,layout=09,split=3"});
  // The valve function is chosen on the internal page, where rgpFa is usable.
  const CliResult r = cli({"tab:tsLB", "rgpFa=1", "tab:ts188", "ckPasswordMode=1", "click:btnFg188JD", "show:lblTxzt188", "setTime=1",
                           "cbxTest=1", "wait:2500", "cbxTest=0", "wait:300", "show:lblMotorState188",
                           "show:lblTxzt188", "show:lblCount188"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("lblTxzt188=命令操作完毕\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.value("lblMotorState188"), "关") << r.out;
  const std::string log = simLog();
  EXPECT_NE(log.find("68 10 01 00 00 05 08 00 00 04 08 FA 2B 5B A5 DA 3C 5A 3C"), std::string::npos) << log;
  EXPECT_NE(log.find("68 AA AA AA AA AA AA AA AA 01 03 90 1F 00"), std::string::npos) << log;
}

}  // namespace
}  // namespace velmora::sim::test
