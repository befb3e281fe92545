// Both programs stopped by SIGINT, SIGTERM or SIGHUP run their normal
// shut-down: the settings of the run are in the file, and the exit status
// is 128 + the signal's number.
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>

#include "tests/sim/ChildProcess.h"

namespace velmora::sim::test {
namespace {

std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct StopCase {
  const char* name;
  const char* program;
  int signal;
  friend void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }
};

class StopSignal : public ::testing::TestWithParam<StopCase> {
 protected:
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "velmora_stop_XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    home = pattern;
    ini = home + "/velmora.ini";
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  std::string home, ini;
};

TEST_P(StopSignal, RunsTheShutDownAndWritesTheSettingsOfTheRun) {
  const StopCase& c = GetParam();
  const bool window = std::string(c.program) == VELMORA_WINDOW_BINARY;
  std::vector<std::string> args{"--sim", "--port", "sim", "--home", home};
  // The runner changes a setting and then waits a minute; the window
  // chooses the simulated port, whose index the shut-down stores.
  if (!window) args.insert(args.end(), {"ckLogErrorMeterRead=1", "show:ckLogErrorMeterRead", "wait:60000"});
  ChildProcess p(c.program, args);

  const Deadline started = inSeconds(20);
  if (window) {
    // The start-up writes the file with its defaults.
    while (fileText(ini).find("PortIndex=-1") == std::string::npos && msLeft(started) > 0) poll(nullptr, 0, 20);
    ASSERT_NE(fileText(ini).find("PortIndex=-1"), std::string::npos) << fileText(ini);
  } else {
    ASSERT_EQ(p.line(started), "ckLogErrorMeterRead=1") << p.output();
    ASSERT_NE(fileText(ini).find("ckLogErrorMeterRead=0"), std::string::npos) << fileText(ini);
  }

  const int status = p.finish(c.signal, inSeconds(10));
  ASSERT_NE(status, -1) << "still running: " << p.output();
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 128 + c.signal);
  const std::string saved = fileText(ini);
  if (window) {
    EXPECT_EQ(saved.find("PortIndex=-1"), std::string::npos) << saved;
    EXPECT_NE(saved.find("PortIndex="), std::string::npos) << saved;
  } else {
    EXPECT_NE(saved.find("ckLogErrorMeterRead=1"), std::string::npos) << saved;
  }
}

TEST(StopSignalDuringAnExchange, EndsTheWaitAtOnce) {
  std::string pattern = ::testing::TempDir() + "velmora_stop_XXXXXX";
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  // An 8.8 s answer time-out, then a read of a 645 meter nobody answers for.
  ChildProcess p(VELMORA_CLI_BINARY, {"--sim", "--port", "sim", "--home", pattern, "setTime=9", "cbxTest=1",
                                      "cbxTest=0", "tab:ts645", "edtDz=000000000077", "show:DelayTimer1.interval",
                                      "click:btnDb", "show:lblTxzt"});
  ASSERT_EQ(p.line(inSeconds(20)), "DelayTimer1.interval=8800") << p.output();
  poll(nullptr, 0, 300);  // the request is out and waits
  const int status = p.finish(SIGTERM, inSeconds(3));
  ASSERT_NE(status, -1) << "the stop waited out the exchange: " << p.output();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, StopSignal,
    ::testing::Values(StopCase{"RunnerInterrupted", VELMORA_CLI_BINARY, SIGINT},
                      StopCase{"RunnerTerminated", VELMORA_CLI_BINARY, SIGTERM},
                      StopCase{"RunnerHungUp", VELMORA_CLI_BINARY, SIGHUP},
                      StopCase{"WindowInterrupted", VELMORA_WINDOW_BINARY, SIGINT},
                      StopCase{"WindowTerminated", VELMORA_WINDOW_BINARY, SIGTERM},
                      StopCase{"WindowHungUp", VELMORA_WINDOW_BINARY, SIGHUP}),
    [](const ::testing::TestParamInfo<StopCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace velmora::sim::test
