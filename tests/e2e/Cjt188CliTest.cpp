// velmora-cli on the 188 page against a 188 meter of velmora-sim on a pty:
// the station's requests and the model's reading of them must agree byte
// for byte through the Qt serial adapter.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <sstream>

#include "tests/sim/ChildProcess.h"

namespace velmora::sim::test {
namespace {

struct CliOutput {
  int status = -1;
  std::string out;
  std::string value(const std::string& name) const {
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
      if (line.rfind(name + "=", 0) == 0) return line.substr(name.size() + 1);
    }
    return "<missing>";
  }
};

class Cjt188Cli : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "velmora_e2e188_XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    home = pattern;
  }
  void startSim(std::vector<std::string> args) {
    sim = std::make_unique<SimOnPty>(std::move(args));
    ASSERT_FALSE(sim->waitForPort(inSeconds(10)).empty()) << sim->output();
  }
  CliOutput cli(std::vector<std::string> steps) {
    std::vector<std::string> args{"--port", sim->path(), "--home", home, "--yes", "tab:2"};
    args.insert(args.end(), steps.begin(), steps.end());
    ChildProcess p(VELMORA_CLI_BINARY, args);
    CliOutput r;
    r.status = p.finish(0, inSeconds(30));
    r.out = p.output();
    return r;
  }
  std::string simLog() {
    EXPECT_EQ(sim->finish(SIGTERM, inSeconds(5)), 0) << sim->output();
    return sim->output();
  }
  std::string home;
  std::unique_ptr<SimOnPty> sim;
};

TEST_F(Cjt188Cli, ReadsAddressAndDataOfAGasMeter) {
  startSim({"--meter", "188:00000805000007,type=30,flow=4321.09,settle=4000,lowbattery"});
  const CliOutput r = cli({"click:btnDD188", "show:lblTxzt188", "show:edtDz188", "show:rgpMType", "click:btnDs188",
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
  const CliOutput r = cli({"tab:0", "rgpFa=1", "tab:2", "ckPasswordMode=1", "click:btnFg188JD", "show:lblTxzt188", "setTime=1",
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
