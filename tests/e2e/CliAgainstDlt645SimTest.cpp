// The 645 page through velmora-cli against velmora-sim's 645 models on a
// pty: reads, a write with its history line, refusals and the test rig's
// node at its own framing.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/e2e/CliFixture.h"

namespace velmora::sim::test {
namespace {

TEST_F(CliAgainstSim, Dlt645ReadsTheMeterWithEachIdentifier) {
  startSim({"--meter", "645:000000000001,reading=204851.36,y0=FF"});
  const CliResult r = cli({"tab:ts645", "edtDz=000000000001", "click:btnDb", "show:lblTxzt", "show:edtDs", "show:lblY0",
                           "rgpXy=3", "click:btnDb", "show:edtDs", "rgpXy=0", "click:btnDdz", "show:lblTxzt",
                           "show:btnDb.caption", "show:@Dlt645Counts"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("lblTxzt=读表成功\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("edtDs=204851\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.value("lblY0"), "FF");
  EXPECT_NE(r.out.find("edtDs=204851.36\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("lblTxzt=读地址成功\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.value("btnDb.caption"), "读表1010");
  EXPECT_EQ(r.value("@Dlt645Counts"), "2/2");
  EXPECT_NE(simLog().find("request FE FE FE 68 01 00 00 00 00 00 68 01 02 43 C3 DA 16"), std::string::npos);
}

TEST_F(CliAgainstSim, Dlt645AddressWriteLogsItsLineAndARefusalShowsItsError) {
  startSim({"--meter", "645:000000000001,reading=12.5"});
  const CliResult r = cli({"tab:ts645", "edtDz=000000000001", "click:btnDb", "edtDz=000000000002", "click:btnXdz",
                           "show:lblTxzt", "show:@HistoryDir", "show:@HistoryFileName", "edtOm=11111111",
                           "click:btnQl", "show:lblTxzt", "show:lblTxzt.bg"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("box: 提示窗口: 确定需要设置表地址吗？"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("lblTxzt=写操作成功\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("lblTxzt=密码错\n"), std::string::npos) << r.out;
  std::ifstream history(r.value("@HistoryDir") + r.value("@HistoryFileName"), std::ios::binary);
  ASSERT_TRUE(history) << r.out;
  std::ostringstream text;
  text << history.rdbuf();
  EXPECT_NE(text.str().find(",000000000001,000000000002,12"), std::string::npos) << text.str();

  // The meter answers at its new address only.
  const CliResult again = cli({"tab:ts645", "edtDz=000000000002", "click:btnDb", "show:lblTxzt", "edtDz=000000000001",
                               "click:btnDb", "show:lblTxzt"});
  ASSERT_EQ(again.status, 0) << again.out;
  EXPECT_NE(again.out.find("lblTxzt=读表成功\n"), std::string::npos) << again.out;
  EXPECT_NE(again.out.find("lblTxzt=失败\n"), std::string::npos) << again.out;
}

TEST_F(CliAgainstSim, Dlt645NodeOnAnEvenParityLine) {
  startSim({"--framing", "8E1", "--meter", "645node:000010000009,password=00000000"});
  const CliResult r = cli({"tab:ts645", "edJAddress645=000010000009", "click:BitOpenZJ0C645", "show:lblTxzt",
                           "show:edJAddress645", "show:@NodeCommandActive"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.value("lblTxzt"), "写操作成功") << r.out;
  EXPECT_EQ(r.value("edJAddress645"), "000010000009");
  EXPECT_EQ(r.value("@NodeCommandActive"), "0");
  EXPECT_NE(simLog().find("645 node 000010000009"), std::string::npos);
}

}  // namespace
}  // namespace velmora::sim::test
