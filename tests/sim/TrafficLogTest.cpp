// What velmora-sim prints of the traffic, on either system's runner: each
// request and answer in the station's trace format with the outcome the
// simulator made, or as log lines; fed here on the line's microsecond clock.
#include <gtest/gtest.h>

#include "platform/Version.h"
#include "sim/ProtocolModels.h"
#include "sim/TrafficLog.h"
#include "tests/sim/SimFrames.h"

namespace velmora::sim::test {
namespace {

// A bus as the runner makes it from its options, and what it prints.
struct Served {
  explicit Served(std::vector<std::string> meters, bool trace = true) {
    options.trace = trace;
    options.config.devices.clear();
    for (const std::string& m : meters) {
      std::string error;
      EXPECT_TRUE(parseDeviceDescription(m, InternalMeterConfig{}, options.config, error)) << error;
    }
    populateBus(bus, options.config);
    log = std::make_unique<TrafficLog>(
        bus, TrafficLog::optionsOf(options), [](long long) { return std::string("2027-01-04 00:00:00.000"); },
        [this](const std::string& line) { lines.push_back(line); });
    log->start();
  }
  // The station sends frame; the line is quiet long after it.
  void send(const Bytes& frame) {
    nowUs += 1000000;
    const Transmission t = line.transmit(frame, nowUs, options.config.baud);
    log->heard(frame, nowUs, nowUs, t);
    nowUs += 100000;
    log->lineAt(nowUs);
  }
  // The lines after the time stamp.
  std::vector<std::string> words() const {
    std::vector<std::string> out;
    for (const std::string& l : lines) out.push_back(l.rfind("#", 0) == 0 ? l : l.substr(24));
    return out;
  }

  RunnerOptions options;
  MeterBus bus;
  SimLine line{bus};
  std::unique_ptr<TrafficLog> log;
  std::vector<std::string> lines;
  long long nowUs = 0;
};

std::string hexOf(const Bytes& b) {
  std::string t = hexText(b);
  t.pop_back();
  return t;
}

// Each request's line (RX) and its answer's (TX) carry the outcome as the
// simulator made it; a request's line is the one of its answer.
TEST(SimTrafficTrace, EachLineCarriesTheOutcomeTheSimulatorMade) {
  const Bytes read1 = request("00000001", cmd::Read);
  const struct {
    const char* meter;
    Bytes request;
    std::string outcome;
    int answers;  // TX lines
  } cases[] = {
      {"00000001", read1, "answered", 1},
      {"00000001,silent=1", read1, "silent", 0},
      {"00000001,corrupt=1", read1, "corrupt", 1},
      {"00000001,late=1,latems=1", read1, "late", 1},
      {"00000001,duplicate=1", read1, "duplicate", 2},
      {"00000001,noise,corrupt=1", read1, "corrupt+noise", 1},
      // The model gives no answer to a factory set-up.
      {"00000001", request("00000001", cmd::FactorySetup, hex("01")), "unanswered", 0},
      {"00000001", request("00000009", cmd::Read), "unaddressed", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.meter + std::string(" ") + c.outcome);
    Served served({c.meter});
    served.send(c.request);
    const std::vector<std::string> words = served.words();
    ASSERT_EQ(words.size(), 2u + c.answers);
    EXPECT_EQ(words[0], "# velmora-sim " + std::string(stationVersion()));
    const std::string page = c.outcome == "unaddressed" ? "-" : "tsLB";
    EXPECT_EQ(words[1], "RX " + page + " " + hexOf(c.request) + " " + c.outcome);
    for (int a = 0; a < c.answers; ++a) {
      EXPECT_EQ(words[2 + a].rfind("TX tsLB ", 0), 0u) << words[2 + a];
      EXPECT_EQ(words[2 + a].substr(words[2 + a].size() - c.outcome.size() - 1), " " + c.outcome) << words[2 + a];
    }
  }
}

// The faults' schedule shows request by request, as the station's trace of
// the same line shows answered and timed-out exchanges.
TEST(SimTrafficTrace, ASilentEveryThirdRequestIsSilentOnEveryThirdLine) {
  Served served({"00000001,silent=3"});
  for (int i = 0; i < 6; ++i) served.send(request("00000001", cmd::Read));
  std::vector<std::string> requests;
  for (const std::string& w : served.words()) {
    if (w.rfind("RX ", 0) == 0) requests.push_back(w.substr(w.rfind(' ') + 1));
  }
  EXPECT_EQ(requests, (std::vector<std::string>{"answered", "answered", "silent", "answered", "answered", "silent"}));
}

// Without --trace: the log lines, no heading; a request nobody answers is
// printed once the line is quiet, and the stop prints the tallies.
TEST(SimTrafficTrace, WithoutTraceTheLogLinesStayAsTheyWere) {
  Served served({"00000001,silent=2"}, false);
  const Bytes read1 = request("00000001", cmd::Read);
  served.send(read1);
  served.send(read1);
  served.log->stop();
  const std::vector<std::string> words = served.words();
  ASSERT_EQ(words.size(), 5u);
  EXPECT_EQ(words[0], "request " + hexOf(read1));
  EXPECT_EQ(words[1].rfind("answer meter 00000001 +10ms 53 53 53 53 42", 0), 0u) << words[1];
  EXPECT_EQ(words[2], "request " + hexOf(read1));
  EXPECT_EQ(words[3].rfind("tally meter 00000001: requests 2, answers 1", 0), 0u) << words[3];
  EXPECT_EQ(words[4], "stopped");
}

}  // namespace
}  // namespace velmora::sim::test
