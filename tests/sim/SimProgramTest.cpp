// The velmora-sim program itself, on a pty as an end-to-end peer would use it.
#include <gtest/gtest.h>

#include <pty.h>

#include <fstream>

#include "sim/internal/InternalWire.h"
#include "tests/sim/ChildProcess.h"
#include "tests/sim/SimFrames.h"

namespace velmora::sim::test {
namespace {

// Starts the simulator as a child process and talks to it over a pty in real time, then checks its
// answers, its log and its exit status. Each conversation waits for the port to appear, opens it,
// sends a request and receives an expected number of bytes before a deadline. finish then ends the
// program and returns its wait status. This helper checks what every good answer shares: start
// mark, address, command and CRC.
void expectValidAnswer(const Bytes& a, const char* address, std::uint8_t command) {
  // A failed ASSERT leaves only this helper and the calling test goes on, so callers check the
  // size themselves before they index.
  ASSERT_GE(a.size(), 13u);
  EXPECT_EQ(Bytes(a.begin(), a.begin() + 5), bytesOf("SSSSB"));
  EXPECT_EQ(addressText({a[5], a[6], a[7], a[8]}), address);
  EXPECT_EQ(a[9], command);
  EXPECT_EQ(meterCrc16(Bytes(a.begin() + 5, a.end() - 3)), a[a.size() - 3] << 8 | a[a.size() - 2]);
}

TEST(SimProgram, DefaultMeterAnswersABroadcastReadOnAPty) {
  SimOnPty sim({});
  ASSERT_FALSE(sim.waitForPort(inSeconds(10)).empty()) << sim.output();
  ASSERT_TRUE(sim.open()) << sim.path();
  ASSERT_TRUE(sim.send(hex("FE FE FE 42 42 42 42 53 FF FF FF FF 52 2D 3E 45")));
  const Bytes answer = sim.receive(23, inSeconds(5));
  ASSERT_EQ(answer.size(), 23u);
  expectValidAnswer(answer, "00000001", 0x52);
  EXPECT_EQ(answer[10], 0x43);

  EXPECT_EQ(sim.finish(SIGTERM, inSeconds(5)), 0) << sim.output();
  EXPECT_NE(sim.output().find(" request FE FE FE 42 42 42 42 53 FF FF FF FF 52 2D 3E 45\n"), std::string::npos) << sim.output();
  EXPECT_NE(sim.output().find(" answer meter 00000001 +10ms 53 53 53 53 42 01 00 00 00 52 43"), std::string::npos) << sim.output();
  EXPECT_NE(sim.output().find(" stopped\n"), std::string::npos);
  // What the meter did, for a soak to compare with the station's counters.
  EXPECT_NE(sim.output().find(" tally meter 00000001: requests 1, answers 1, good 1; asked read 1\n"), std::string::npos) << sim.output();
}

TEST(SimProgram, BusFromFileAndOptionsWithEchoAndInterrupt) {
  const std::string file = ::testing::TempDir() + "velmora_sim_bus.txt";
  {
    // The inner block closes the file, so its text is on disk before the program starts.
    std::ofstream out(file);
    out << "baud=9600\nmeter 00000001\n00000002,reading=22\n";
  }
  SimOnPty sim({"--config", file, "--meter", "00000003,reading=4321,type=73", "--echo", "--wheels", "5"});
  ASSERT_FALSE(sim.waitForPort(inSeconds(10)).empty()) << sim.output();
  ASSERT_TRUE(sim.open()) << sim.path();
  const Bytes read3 = request("00000003", cmd::Read);
  ASSERT_TRUE(sim.send(read3));
  const Bytes got = sim.receive(16 + 23, inSeconds(5));
  ASSERT_EQ(got.size(), 16u + 23u);
  EXPECT_EQ(Bytes(got.begin(), got.begin() + 16), read3);
  const Bytes answer(got.begin() + 16, got.end());
  expectValidAnswer(answer, "00000003", 0x52);
  // After the type and a 00 byte comes the reading in BCD, lowest pair first: 4321 is sent as 21
  // 43 00 00.
  EXPECT_EQ(Bytes(answer.begin() + 10, answer.begin() + 16), hex("73 00 21 43 00 00"));

  ASSERT_TRUE(sim.send(request("00000002", cmd::SelfTest)));
  const Bytes test = sim.receive(16 + 48, inSeconds(5));
  // The default meter's self-test answer has 43 bytes and this one 48, so the wheels option also
  // reached a meter that came from the file.
  ASSERT_EQ(test.size(), 16u + 48u);
  expectValidAnswer(Bytes(test.begin() + 16, test.end()), "00000002", 0x54);

  EXPECT_EQ(sim.finish(SIGINT, inSeconds(5)), 0) << sim.output();
}

TEST(SimProgram, ADeviceWhoseOtherSideClosesEndsTheRunWithItsTally) {
  int master = -1, slave = -1;
  char name[128] = {};
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  // Only the test holds the pty's sides; the simulator opens it by its name.
  fcntl(master, F_SETFD, FD_CLOEXEC);
  fcntl(slave, F_SETFD, FD_CLOEXEC);
  ChildProcess sim(VELMORA_SIM_BINARY, {"--device", name});
  ASSERT_EQ(sim.line(inSeconds(10)), std::string("port: ") + name) << sim.output();
  // The other side of the line goes (a socat link ended, a converter
  // pulled out): the port does not come back under its name, so the run
  // ends at once, with the tally, instead of polling a hung-up port.
  close(master);
  close(slave);
  const int status = sim.finish(0, inSeconds(3));
  ASSERT_NE(status, -1) << "still running after the hang-up: " << sim.output();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 1) << sim.output();
  EXPECT_NE(sim.output().find(" tally meter 00000001: requests 0, answers 0, good 0\n"), std::string::npos)
      << sim.output();
  EXPECT_NE(sim.output().find(" stopped\n"), std::string::npos) << sim.output();
}

TEST(SimProgram, RefusesABadOption) {
  SimOnPty sim({"--meter", "00000001,wheels=9"});
  // Signal 0 sends nothing: the program has to end by itself.
  const int status = sim.finish(0, inSeconds(10));
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 2);
}

}  // namespace
}  // namespace velmora::sim::test
