#pragma once
// velmora-cli against velmora-sim on a pty: the simulator started with its
// arguments, the runner with its steps, the runner's output read by name.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/sim/ChildProcess.h"

namespace velmora::sim::test {

struct CliResult {
  int status = -1;
  std::string out;

  // The value of the first output line "name=...", or "<missing>".
  std::string value(const std::string& name) const {
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind(name + "=", 0) == 0) return line.substr(name.size() + 1);
    }
    return "<missing>";
  }
  // Every value of name, in output order.
  std::vector<std::string> values(const std::string& name) const {
    std::vector<std::string> all;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind(name + "=", 0) == 0) all.push_back(line.substr(name.size() + 1));
    }
    return all;
  }
};

inline std::pair<long, long> counts(const std::string& pair) {
  const auto slash = pair.find('/');
  if (slash == std::string::npos) return {-1, -1};
  return {std::stol(pair.substr(0, slash)), std::stol(pair.substr(slash + 1))};
}

class CliAgainstSim : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "velmora_e2e_XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    home = pattern;
  }

  // Starts the simulator and waits for its pty.
  void startSim(std::vector<std::string> args) {
    sim = std::make_unique<SimOnPty>(std::move(args));
    ASSERT_FALSE(sim->waitForPort(inSeconds(10)).empty()) << sim->output();
  }

  CliResult cli(std::vector<std::string> steps, int seconds = 30) {
    std::vector<std::string> args{"--port", sim->path(), "--home", home, "--yes"};
    args.insert(args.end(), firstSteps.begin(), firstSteps.end());
    args.insert(args.end(), steps.begin(), steps.end());
    ChildProcess p(VELMORA_CLI_BINARY, args);
    CliResult r;
    r.status = p.finish(0, inSeconds(seconds));
    r.out = p.output();
    return r;
  }

  // Everything the simulator logged; it is stopped for that and must end cleanly.
  std::string simLog() {
    EXPECT_EQ(sim->finish(SIGTERM, inSeconds(5)), 0) << sim->output();
    return sim->output();
  }

  std::string home;
  std::unique_ptr<SimOnPty> sim;
  // Steps every run begins with, such as the tab of the page under test.
  std::vector<std::string> firstSteps;
};

}  // namespace velmora::sim::test
