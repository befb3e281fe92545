// velmora-cli on the Modbus page against two slaves on a pty: the
// simulator's Modbus model, and a third-party slave (pymodbus, relayed and
// paced at 9600 baud by tests/modbus/pymodbus_slave.py), each started and
// stopped by the test.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>

#include "tests/sim/ChildProcess.h"

namespace velmora::sim::test {
namespace {

// Drives the Modbus page of the command-line program against a slave process that the fixture
// starts on a pty, and judges the exchange by the lines the program prints and the history file it
// writes. A test calls startSim() or startPymodbus() first; both go through start(), which fills
// the shared slave whose path cli() then hands to the program. The slave lives until TearDown(),
// so a later run in the same test meets it with the address and registers an earlier run left.
struct CliResult {
  // The raw wait status from finish(), not an exit code; it is compared only with 0, and -1 stands
  // until a run has filled it in.
  int status = -1;
  std::string out;
  // The value of the last output line "name=...", or "<missing>".
  std::string value(const std::string& name) const {
    std::istringstream in(out);
    // Later lines overwrite earlier ones, so a control shown twice yields its final state; tests
    // look for the earlier state by searching out directly.
    std::string line, found = "<missing>";
    while (std::getline(in, line)) {
      // The "=" belongs to the prefix, so asking for edMODBUSData does not pick up a line that
      // begins with edMODBUSDataType.
      if (line.rfind(name + "=", 0) == 0) found = line.substr(name.size() + 1);
    }
    return found;
  }
};

// A slave program that prints "port: PATH" first and stops on SIGTERM.
class SlaveProcess : public ChildProcess {
 public:
  SlaveProcess(const std::string& program, std::vector<std::string> args) : ChildProcess(program, std::move(args)) {}
  std::string waitForPort(Deadline deadline) {
    const std::string first = line(deadline);
    // Any other first line, such as an error message, gives an empty path, which start() turns
    // into a failure that prints the slave's output.
    if (first.rfind("port: ", 0) != 0) return {};
    path_ = first.substr(6);
    return path_;
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

class ModbusEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "velmora_modbus_e2e_XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    home = pattern;
  }
  void TearDown() override {
    // This also runs after a failed test, when slave may still be null because nothing was
    // started.
    if (slave) {
      EXPECT_EQ(slave->finish(SIGTERM, inSeconds(5)), 0) << slave->output();
    }
  }

  // Each entry of meters becomes its own --meter option, while line holds options for the whole
  // line, such as --echo. The baud rate has to agree with the rgpBaud step in cli().
  void startSim(std::vector<std::string> meters, std::vector<std::string> line = {}) {
    std::vector<std::string> args{"--baud", "9600"};
    args.insert(args.end(), line.begin(), line.end());
    for (auto& m : meters) {
      args.push_back("--meter");
      args.push_back(m);
    }
    start(VELMORA_SIM_BINARY, args);
  }
  void startPymodbus(std::vector<std::string> args) {
    // The interpreter is the program being run, so the script path has to come before the script's
    // own arguments.
    args.insert(args.begin(), VELMORA_SOURCE_DIR "/tests/modbus/pymodbus_slave.py");
    start("/usr/bin/python3", args);
  }
  void start(const std::string& program, std::vector<std::string> args) {
    slave = std::make_unique<SlaveProcess>(program, std::move(args));
    // A fatal assertion leaves only this function. Tests therefore wrap the start calls in
    // ASSERT_NO_FATAL_FAILURE, or they would go on to cli() with an empty port path.
    ASSERT_FALSE(slave->waitForPort(inSeconds(20)).empty())
        << program << " gave no port (python3-pymodbus, python3-serial and python3-serial-asyncio are needed): "
        << slave->output();
  }

  // The steps run on the Modbus page, at 9600 baud.
  CliResult cli(std::vector<std::string> steps) {
    std::vector<std::string> args{"--port", slave->path(), "--home", home, "--yes", "rgpBaud=3", "tab:tsMODBUS"};
    args.insert(args.end(), steps.begin(), steps.end());
    ChildProcess p(VELMORA_CLI_BINARY, args);
    CliResult r;
    r.status = p.finish(0, inSeconds(30));
    r.out = p.output();
    return r;
  }

  // Needs a run whose steps show both @HistoryDir and @HistoryFileName. The two are joined as they
  // are, so the folder must end in its separator; if the file cannot be opened, the result is an
  // empty string.
  std::string historyText(const CliResult& r) {
    std::ifstream history(r.value("@HistoryDir") + r.value("@HistoryFileName"), std::ios::binary);
    std::ostringstream text;
    text << history.rdbuf();
    return text.str();
  }

  std::string home;
  std::unique_ptr<SlaveProcess> slave;
};

TEST_F(ModbusEndToEnd, SimulatedMeterReadsInBothFormatsAndMovesToItsNewAddress) {
  ASSERT_NO_FATAL_FAILURE(startSim({"modbus:1,value=20484"}));
  const CliResult r = cli({"cbMODBUSDataType=0", "click:btnReadMODBUS", "show:lblTxztMODBUS", "show:edMODBUSData",
                           "cbMODBUSDataType=1", "click:btnReadMODBUS", "show:edMODBUSData",
                           "edMODBUSNewAddr=0007", "click:btnSetupMODBUS", "show:lblTxztMODBUS", "show:edMODBUSAddr",
                           "show:@HistoryDir", "show:@HistoryFileName"});
  ASSERT_EQ(r.status, 0) << r.out;
  // 20484 is 5004 in hex. Format 0 reads the registers as a binary number with two decimals,
  // 204.84; format 1 reads the hex digits themselves as decimal digits, which gives 50.04.
  EXPECT_NE(r.out.find("edMODBUSData=204.84\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.value("edMODBUSData"), "0050.04") << r.out;
  EXPECT_EQ(r.value("lblTxztMODBUS"), "通讯成功!");
  EXPECT_EQ(r.value("edMODBUSAddr"), "0007");
  EXPECT_NE(historyText(r).find(",0001,0007,0050.04"), std::string::npos) << historyText(r);

  // Slave 07H answers at its new address; nothing answers at 02H.
  const CliResult again = cli({"rgMODBUS_Type=1", "edMODBUSAddr=0007", "click:btnReadMODBUS", "show:lblTxztMODBUS",
                               "edMODBUSAddr=0002", "click:btnReadMODBUS", "show:lblTxztMODBUS"});
  ASSERT_EQ(again.status, 0) << again.out;
  EXPECT_NE(again.out.find("lblTxztMODBUS=通讯成功!\n"), std::string::npos) << again.out;
  EXPECT_EQ(again.value("lblTxztMODBUS"), "失败") << again.out;
}

TEST_F(ModbusEndToEnd, SimulatedMeterWithABadCrcIsNeitherReadNorMoved) {
  ASSERT_NO_FATAL_FAILURE(startSim({"modbus:1,value=5,badcrc,split=3"}));
  const CliResult r = cli({"cbMODBUSDataType=0", "click:btnReadMODBUS", "show:lblTxztMODBUS", "show:edMODBUSData",
                           "edMODBUSNewAddr=0009", "click:btnSetupMODBUS", "show:lblTxztMODBUS", "show:edMODBUSAddr"});
  ASSERT_EQ(r.status, 0) << r.out;
  // Reading answers and acknowledgements alike are CRC-tested.
  EXPECT_NE(r.out.find("lblTxztMODBUS=失败\nedMODBUSData=0\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.value("lblTxztMODBUS"), "失败") << r.out;
  // The page takes over the new address only after a valid acknowledgement, so the typed 0009 must
  // not show up here.
  EXPECT_EQ(r.value("edMODBUSAddr"), "0001");
}

TEST_F(ModbusEndToEnd, SimulatedMeterBehindAnEchoingConverter) {
  ASSERT_NO_FATAL_FAILURE(startSim({"modbus:1,value=20484,split=4"}, {"--echo"}));
  const CliResult r = cli({"cbMODBUSDataType=0", "click:btnReadMODBUS", "show:edMODBUSData", "show:edtR",
                           "edMODBUSNewAddr=0003", "click:btnSetupMODBUS", "show:edMODBUSAddr"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.value("edMODBUSData"), "204.84") << r.out;
  // edtR shows the answer without the echoed request.
  EXPECT_EQ(r.value("edtR").rfind("01 03 04 00 00 50 04 ", 0), 0u) << r.out;
  EXPECT_EQ(r.value("edMODBUSAddr"), "0003") << r.out;
}

TEST_F(ModbusEndToEnd, ThirdPartySlaveReadsBothFormatsAtAHexAddressAndPosition24) {
  // The page's address is hex, so unit 16 is typed as 0010. The register list is hex too: position
  // 24 selects registers 2400 and 2401, whose digits 0012 3456 read as 001234.56 in format 1.
  ASSERT_NO_FATAL_FAILURE(startPymodbus({"--unit", "16", "--hr", "0000=0000,0001=5004,2400=0012,2401=3456"}));
  const CliResult r = cli({"edMODBUSAddr=0010", "rgMODBUS_Type=0", "cbMODBUSDataType=0", "click:btnReadMODBUS",
                           "show:edMODBUSData", "show:edtR", "cbMODBUSDataType=1", "edMODBUSDataPosition=24",
                           "click:btnReadMODBUS", "show:edMODBUSData", "show:edtS", "show:lblTxztMODBUS"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("edMODBUSData=204.84\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("edtR=10 03 04 00 00 50 04 "), std::string::npos) << r.out;
  // Six bytes at three characters each make 18: unit, function, start register 2400 and a count of
  // two. The CRC behind them is left out of the comparison.
  EXPECT_EQ(r.value("edtS").substr(0, 18), "10 03 24 00 00 02 ") << r.out;
  EXPECT_EQ(r.value("edMODBUSData"), "001234.56") << r.out;
  EXPECT_EQ(r.value("lblTxztMODBUS"), "通讯成功!");
}

TEST_F(ModbusEndToEnd, ThirdPartySlaveTakesTheSetRegisterAndRefusesTheSwappedCrc) {
  ASSERT_NO_FATAL_FAILURE(startPymodbus({"--unit", "1"}));
  // A standard slave acknowledges from the address the request went to;
  // this one keeps answering there, only its register changes.
  const CliResult r = cli({"edMODBUSNewAddr=0007", "rgpNewBaudMODBUS=1", "click:btnSetupMODBUS",
                           "show:lblTxztMODBUS", "show:edMODBUSAddr", "show:@HistoryDir", "show:@HistoryFileName",
                           "edMODBUSAddr=0001", "edMODBUSDataPosition=0015", "cbMODBUSDataType=1",
                           "click:btnReadMODBUS", "show:edMODBUSData", "rgMODBUScrcmode=0", "click:btnReadMODBUS",
                           "show:lblTxztMODBUS"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("lblTxztMODBUS=通讯成功!\nedMODBUSAddr=0007\n"), std::string::npos) << r.out;
  // No reading was taken before the set, so the match ends at the comma after the new address.
  EXPECT_NE(historyText(r).find(",0001,0007,"), std::string::npos) << historyText(r);
  // Register 0015H now holds address 07H and baud code 02H.
  EXPECT_EQ(r.value("edMODBUSData"), "070200.00") << r.out;
  EXPECT_EQ(r.value("lblTxztMODBUS"), "失败") << r.out;
}

}  // namespace
}  // namespace velmora::sim::test
