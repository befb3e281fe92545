// The station's line trace and velmora-sim's own trace of the same line,
// laid side by side: every frame the station wrote is one the simulator
// heard, every frame the simulator sent is one the station read, in the same
// order, with the same page and bytes, and each side's outcome is the other
// side's view of the same exchange.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "platform/Version.h"
#include "tests/e2e/CliFixture.h"

namespace velmora::sim::test {
namespace {

struct TraceLine {
  std::string time, direction, page, hex, outcome;
};

// "YYYY-MM-DD HH:MM:SS.mmm TX|RX page hex outcome"; comment lines (the
// program and version heading a trace) and the simulator's port, tally and
// stop lines are left out.
std::vector<TraceLine> traceLines(const std::string& text) {
  std::vector<TraceLine> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("#", 0) == 0) continue;
    std::istringstream words(line);
    std::string day, clock, direction, page;
    if (!(words >> day >> clock >> direction >> page) || (direction != "TX" && direction != "RX")) continue;
    TraceLine t{day + " " + clock, direction, page, "", ""};
    for (std::string w; words >> w;) {
      if (w.size() == 2 && std::isxdigit(static_cast<unsigned char>(w[0])) &&
          std::isxdigit(static_cast<unsigned char>(w[1]))) {
        t.hex += (t.hex.empty() ? "" : " ") + w;
      } else {
        t.outcome = w;
      }
    }
    lines.push_back(t);
  }
  return lines;
}

TEST_F(CliAgainstSim, TheTraceOfAnAutomaticPassLinesUpWithTheSimulatorsFrameForFrame) {
  // Every third request unanswered, so that a failed exchange is in the pass too.
  startSim({"--trace", "--meter", "645:000000000000,reading=12.34,silent=3"});
  const std::string trace = home + "/trace.txt";
  std::vector<std::string> steps{"tab:ts645", "setTime=1", "cbxTest=1", "wait:6000",
                                 "cbxTest=0", "wait:1000", "show:@Dlt645Counts"};
  firstSteps = {"--trace", trace};
  CliResult r = cli(steps);
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string simLines = simLog();
  const std::vector<TraceLine> sim = traceLines(simLines);
  std::ifstream in(trace, std::ios::binary);
  ASSERT_TRUE(in) << trace;
  std::ostringstream text;
  text << in.rdbuf();
  const std::vector<TraceLine> station = traceLines(text.str());

  ASSERT_GE(station.size(), 5u) << text.str();
  ASSERT_EQ(station.size(), sim.size()) << text.str() << "\n---\n" << sim.size();
  // Both files name the program and version that wrote them.
  const std::string version(stationVersion());
  EXPECT_EQ(text.str().rfind("# velmora-cli " + version + "\n", 0), 0u) << text.str();
  EXPECT_NE(simLines.find("\n# velmora-sim " + version + "\n"), std::string::npos) << simLines;
  // What the station counted answered the simulator answered; what timed
  // out it stayed silent to, as told.
  const std::map<std::string, std::string> simSaw{{"answered", "answered"}, {"timeout", "silent"}};
  int answered = 0, timedOut = 0;
  for (std::size_t i = 0; i < station.size(); ++i) {
    SCOPED_TRACE("frame " + std::to_string(i + 1));
    EXPECT_EQ(station[i].direction, sim[i].direction == "TX" ? "RX" : "TX");
    EXPECT_EQ(station[i].page, "ts645");
    EXPECT_EQ(sim[i].page, "ts645");
    EXPECT_EQ(station[i].hex, sim[i].hex);
    ASSERT_TRUE(simSaw.count(station[i].outcome)) << station[i].outcome;
    EXPECT_EQ(sim[i].outcome, simSaw.at(station[i].outcome));
    EXPECT_EQ(station[i].time.size(), 23u) << station[i].time;
    if (i > 0) {
      EXPECT_LE(station[i - 1].time, station[i].time);
    }
    if (station[i].direction == "TX" && station[i].outcome == "answered") ++answered;
    if (station[i].direction == "TX" && station[i].outcome == "timeout") ++timedOut;
  }
  EXPECT_GE(answered, 2) << text.str();
  EXPECT_GE(timedOut, 1) << text.str();
}

// A trace file the runner cannot write is said once, on standard error, in
// the station's words; the steps go on and the run ends as it would.
TEST_F(CliAgainstSim, ATraceThatCannotBeWrittenIsSaidOnceOnStandardErrorAndTheStepsGoOn) {
  startSim({"--meter", "645:000000000001,reading=12.34"});
  const std::string trace = home + "/no-such-folder/trace.txt";
  const std::string command = std::string("exec '") + VELMORA_CLI_BINARY + "' --port '" + sim->path() + "' --home '" +
                              home + "' --yes --trace '" + trace +
                              "' tab:ts645 edtDz=000000000001 click:btnDb click:btnDb show:@Dlt645Counts 2>&1";
  ChildProcess p("/bin/sh", {"-c", command});
  ASSERT_EQ(p.finish(0, inSeconds(30)), 0) << p.output();
  const std::string said = "velmora-cli: 通讯跟踪无法写入：" + trace + "：路径不存在";
  const std::size_t first = p.output().find(said);
  ASSERT_NE(first, std::string::npos) << p.output();
  EXPECT_EQ(p.output().find(said, first + 1), std::string::npos) << "said once: " << p.output();
  EXPECT_NE(p.output().find("@Dlt645Counts=2/2\n"), std::string::npos) << p.output();
}

}  // namespace
}  // namespace velmora::sim::test
