// velmora-cli on the M-Bus page against meters of this folder's own fake
// (fake_mbus_meter.py, written from the standard apart from the simulator)
// on a real pty: a primary read with SND_NKE and the FCB toggled from one
// REQ_UD2 to the next, a meter of three telegrams read to the end, a bus
// search where two meters answer one selection and collide, a read by
// secondary address, and re-addressing with its history line.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/CliFixture.h"

namespace velmora::sim::test {
namespace {

class MbusOnPty : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "velmora_mbus_pty_XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    home = pattern;
    // An answer time-out of 800 ms (the shortest the left panel sets), so a
    // search's silent selections pass quickly.
    std::ofstream(home + "/velmora.ini") << "[Comm]\nTime=1\n";
  }
  void TearDown() override {
    if (meters && !stopped) {
      EXPECT_EQ(meters->finish(SIGTERM, inSeconds(5)), 0) << meters->output();
    }
  }

  void start(const std::vector<std::string>& descriptions) {
    std::vector<std::string> args{VELMORA_SOURCE_DIR "/tests/mbus/fake_mbus_meter.py"};
    for (const std::string& d : descriptions) {
      args.push_back("--meter");
      args.push_back(d);
    }
    meters = std::make_unique<ChildProcess>("/usr/bin/python3", args);
    const std::string first = meters->line(inSeconds(20));
    ASSERT_EQ(first.rfind("port: ", 0), 0u) << "the fake meter gave no port: " << meters->output();
    port = first.substr(6);
  }

  CliResult cli(const std::vector<std::string>& steps) {
    std::vector<std::string> args{"--port", port, "--home", home, "--yes", "tab:tsMBUS"};
    args.insert(args.end(), steps.begin(), steps.end());
    ChildProcess p(VELMORA_CLI_BINARY, args);
    CliResult r;
    r.status = p.finish(0, inSeconds(90));
    r.out = p.output();
    return r;
  }

  // What the meters heard and sent, once they are stopped.
  std::vector<std::string> lineLog(const std::string& kind) {
    EXPECT_EQ(meters->finish(SIGTERM, inSeconds(5)), 0) << meters->output();
    stopped = true;
    std::vector<std::string> lines;
    std::istringstream in(meters->output());
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind(kind + " ", 0) == 0) lines.push_back(line.substr(kind.size() + 1));
    }
    return lines;
  }

  // The history file the run's show:@HistoryDir and show:@HistoryFileName name.
  static std::string historyText(const CliResult& r) {
    std::ifstream in(r.value("@HistoryDir") + r.value("@HistoryFileName"), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  std::string home;
  std::string port;
  std::unique_ptr<ChildProcess> meters;
  bool stopped = false;
};

TEST_F(MbusOnPty, APrimaryReadResetsTheMeterTogglesTheFcbAndReadsEveryTelegram) {
  ASSERT_NO_FATAL_FAILURE(start({"7,12345678,ELS,07,volume=10.500,telegrams=3"}));
  const CliResult r = cli({"edMBUSAddr=7", "click:btnReadMBUS", "show:lblTxztMBUS", "show:edMBUSIdent",
                           "show:lblMBUSManufacturer", "show:lblMBUSMedium", "show:edMBUSVolume", "show:gdMBUSRecords",
                           "show:@MbusCounts", "ckMBUSReset=0", "click:btnReadMBUS", "show:edMBUSVolume",
                           "show:@MbusCounts"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.values("lblTxztMBUS"), (std::vector<std::string>{"读表成功"})) << r.out;
  EXPECT_EQ(r.value("edMBUSIdent"), "12345678");
  EXPECT_EQ(r.value("lblMBUSManufacturer"), "ELS");
  EXPECT_EQ(r.value("lblMBUSMedium"), "水");
  // Three telegrams, each after a toggled FCB: the volume now and two stored ones.
  EXPECT_EQ(r.values("gdMBUSRecords"), (std::vector<std::string>{"名称|数值|存储|费率", "体积|10.500 m³|0|0",
                                                                  "体积|9.500 m³|1|0", "体积|8.500 m³|2|0"}))
      << r.out;
  EXPECT_EQ(r.values("@MbusCounts"), (std::vector<std::string>{"4/4", "7/7"})) << r.out;
  // The second read, without the reset, goes on toggling from the first's
  // last FCB: the meter starts its telegrams again after the last one.
  EXPECT_EQ(r.values("edMBUSVolume"), (std::vector<std::string>{"10.500 m³", "10.500 m³"}));
  EXPECT_EQ(lineLog("heard"), (std::vector<std::string>{"10 40 07 47 16", "10 7B 07 82 16", "10 5B 07 62 16",
                                                         "10 7B 07 82 16", "10 5B 07 62 16", "10 7B 07 82 16",
                                                         "10 5B 07 62 16"}));
}

TEST_F(MbusOnPty, ABusSearchNarrowsTwoCollidingMetersAndFindsBothThenOneIsReadBySecondaryAddress) {
  // Both identifications begin with 1: a selection of 1FFFFFFF is taken by
  // both, and their answers collide.
  ASSERT_NO_FATAL_FAILURE(start({"1,12345678,ELS,07", "2,15555555,KAM,04,volume=2.250,version=1A"}));
  const CliResult r = cli({"click:btnSearchMBUS", "show:lbMBUSFound", "show:lblTxztMBUS", "rgMBUSAddrMode=1",
                           "edMBUSSecondary=15555555", "click:btnReadMBUS", "show:lblTxztMBUS", "show:edMBUSIdent",
                           "show:lblMBUSManufacturer", "show:edMBUSVolume"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.value("lbMBUSFound"), "12345678 ELS 版本01 水|15555555 KAM 版本1A 热量（出口）") << r.out;
  EXPECT_EQ(r.value("lblTxztMBUS"), "搜索完成，找到2块表") << r.out;
  EXPECT_EQ(r.values("lblTxztMBUS").back(), "读表成功") << r.out;
  EXPECT_EQ(r.value("edMBUSIdent"), "15555555");
  EXPECT_EQ(r.value("lblMBUSManufacturer"), "KAM");
  EXPECT_EQ(r.value("edMBUSVolume"), "2.250 m³");
  const std::vector<std::string> collisions = lineLog("collision");
  // The selection of 1FFFFFFF: two E5H a few bit times apart read as one other byte.
  ASSERT_FALSE(collisions.empty());
  EXPECT_EQ(collisions.front(), "45");
}

TEST_F(MbusOnPty, SettingThePrimaryAddressMovesTheMeterAndWritesItsHistoryLine) {
  ASSERT_NO_FATAL_FAILURE(start({"5,87654321,ELS,07,volume=3.000"}));
  const CliResult r = cli({"edMBUSAddr=5", "click:btnReadMBUS", "edMBUSNewAddr=9", "click:btnSetAddrMBUS",
                           "show:lblTxztMBUS", "show:edMBUSAddr", "show:@HistoryDir", "show:@HistoryFileName"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.value("lblTxztMBUS"), "设置主地址成功") << r.out;
  EXPECT_EQ(r.value("edMBUSAddr"), "9");
  // Old address, new address, the volume read (the history file is GBK,
  // which has no "³").
  EXPECT_NE(historyText(r).find(",5,9,3.000 m"), std::string::npos) << historyText(r);

  // The meter answers at 9 now, and nothing at 5.
  const CliResult again = cli({"edMBUSAddr=9", "click:btnReadMBUS", "show:lblTxztMBUS", "show:edMBUSIdent",
                               "edMBUSAddr=5", "click:btnReadMBUS", "show:lblTxztMBUS"});
  ASSERT_EQ(again.status, 0) << again.out;
  EXPECT_EQ(again.value("lblTxztMBUS"), "读表成功") << again.out;
  EXPECT_EQ(again.value("edMBUSIdent"), "87654321");
  EXPECT_NE(again.values("lblTxztMBUS").back(), "读表成功") << again.out;
  const std::vector<std::string> heard = lineLog("heard");
  // SND_UD to 5 with CI 51H and the record 01H 7AH 09H.
  EXPECT_NE(std::find(heard.begin(), heard.end(), "68 06 06 68 53 05 51 01 7A 09 2D 16"), heard.end());
}

}  // namespace
}  // namespace velmora::sim::test
