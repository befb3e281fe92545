// The in-process simulator port on virtual time, and the switch that offers
// it beside the real ports.
#include <gtest/gtest.h>

#include "platform/StationError.h"
#include "sim/SimPort.h"
#include "sim/SimulatorPortSwitch.h"
#include "tests/sim/SimFrames.h"
#include "tests/support/ScriptedPort.h"
#include "tests/support/VirtualLoop.h"

namespace velmora::sim::test {
namespace {

using velmora::test::ScriptedPort;
using velmora::test::ScriptedReply;
using velmora::test::VirtualLoop;

// Runs the in-process port and the switch around it on a virtual clock, so arrival times can be
// checked to the millisecond without waiting. A write puts a request on the simulated line,
// running the loop lets time pass, and the answer comes back through onRxChar, where Receiver
// stores each delivery with its time. The later tests put the switch in front of a scripted port,
// to see which side gets the traffic. Nothing arrives unless the loop runs after the write.
struct RxEvent {
  long long atMs;
  Bytes bytes;
};

// Collects what the port hands over, as the station's receive event does.
class Receiver {
 public:
  explicit Receiver(SerialPort& port) : port_(port) {
    // The callback holds this, so a Receiver must stay where it was built for as long as the port
    // can deliver. Until on() has been called the events carry time 0.
    port_.onRxChar = [this](int count) { events.push_back({loop_ ? loop_->nowMs() : 0, port_.read(count)}); };
  }
  void on(VirtualLoop& loop) { loop_ = &loop; }
  Bytes all() const {
    Bytes out;
    for (const RxEvent& e : events) out.insert(out.end(), e.bytes.begin(), e.bytes.end());
    return out;
  }
  std::vector<RxEvent> events;

 private:
  SerialPort& port_;
  VirtualLoop* loop_ = nullptr;
};

const Bytes kBroadcastRead = hex("FE FE FE 42 42 42 42 53 FF FF FF FF 52 2D 3E 45");

TEST(SimPort, ReadAnswerArrivesAtTheLinesPace) {
  VirtualLoop loop;
  SimConfig config = defaultSimConfig();
  config.deliveryLatencyMs = 0;  // every byte as soon as it is in
  SimPort port(loop, config);
  Receiver rx(port);
  rx.on(loop);
  port.setConnected(true);
  // Moves the clock off zero, so that the times below are measured from the write and not from the
  // start.
  loop.runFor(500);
  port.write(kBroadcastRead);
  loop.runFor(1000);

  const Bytes all = rx.all();
  ASSERT_EQ(all.size(), 23u);
  EXPECT_EQ(Bytes(all.begin(), all.begin() + 9), hex("53 53 53 53 42 01 00 00 00"));
  // Request 73.3 ms on the wire, 10 ms turnaround, the first byte 4.6 ms
  // later, the last one 105.4 ms after the turnaround.
  EXPECT_EQ(rx.events.front().atMs, 500 + 88);
  EXPECT_EQ(rx.events.back().atMs, 500 + 189);
  EXPECT_EQ(rx.events.size(), 23u);
}

TEST(SimPort, DeliversInSmallChunksLikeADriver) {
  VirtualLoop loop;
  SimConfig config = defaultSimConfig();
  config.deliveryLatencyMs = 3;
  SimPort port(loop, config);
  // Set on the port after it was built, and the pace follows it: a byte now takes 1.15 ms instead
  // of 4.58 ms.
  port.setBaudRate(9600);
  Receiver rx(port);
  rx.on(loop);
  port.setConnected(true);
  port.write(request("00000001", cmd::SelfTest));
  loop.runFor(1000);
  ASSERT_EQ(rx.all().size(), 43u);
  EXPECT_GT(rx.events.size(), 5u);
  EXPECT_LT(rx.events.size(), 43u);
  for (const RxEvent& e : rx.events) EXPECT_LE(e.bytes.size(), 4u);  // 3 ms at 9600 baud is under 3 bytes, plus rounding
}

TEST(SimPort, OnlySimOpensAndAClosedPortHearsNothing) {
  VirtualLoop loop;
  SimPort port(loop, defaultSimConfig());
  Receiver rx(port);
  EXPECT_EQ(port.listPorts(), std::vector<std::string>{"SIM"});
  EXPECT_THROW(port.write(kBroadcastRead), PortError);
  port.setPort("COM1");
  // Choosing an unknown name is accepted; the error comes only when the port is opened, and it
  // leaves the port closed.
  EXPECT_THROW(port.setConnected(true), PortError);
  EXPECT_FALSE(port.connected());
  port.setPort(kSimPortName);
  port.setConnected(true);
  port.write(kBroadcastRead);
  // At the default speed the answer starts after about 83 ms, so roughly 8 of its 23 bytes have
  // been sent by now.
  loop.runFor(120);  // the answer is under way
  const std::size_t before = rx.events.size();
  EXPECT_GT(before, 0u);
  // Closing drops the rest of the answer, and opening again at once must not bring it back.
  port.setConnected(false);
  port.setConnected(true);
  loop.runFor(1000);
  EXPECT_EQ(rx.events.size(), before);
  EXPECT_LT(rx.all().size(), 23u);
}

TEST(SimPort, EchoingConverterGivesTheRequestBackFirst) {
  VirtualLoop loop;
  SimConfig config = defaultSimConfig();
  config.line.echo = true;
  SimPort port(loop, config);
  Receiver rx(port);
  port.setConnected(true);
  port.write(kBroadcastRead);
  loop.runFor(1000);
  const Bytes all = rx.all();
  ASSERT_EQ(all.size(), 16u + 23u);
  EXPECT_EQ(Bytes(all.begin(), all.begin() + 16), kBroadcastRead);
  EXPECT_EQ(Bytes(all.begin() + 16, all.begin() + 21), bytesOf("SSSSB"));
}

TEST(SimPort, ANewRequestFromInsideTheReceiveEventIsServed) {
  VirtualLoop loop;
  SimPort port(loop, defaultSimConfig());
  int answers = 0;
  std::size_t got = 0;
  port.onRxChar = [&](int count) {
    got += port.read(count).size();
    if (got == 23) {
      // The count is reset before the write, so that it is ready for the next answer whenever that
      // begins. The total hits 23 exactly because no further request is on the line until this
      // answer is complete.
      got = 0;
      if (++answers < 3) port.write(kBroadcastRead);
    }
  };
  port.setConnected(true);
  port.write(kBroadcastRead);
  loop.runFor(2000);
  EXPECT_EQ(answers, 3);
}

class PortSwitch : public ::testing::Test {
 protected:
  PortSwitch() {
    auto real = std::make_unique<ScriptedPort>(loop);
    // The switch takes ownership below; this plain pointer stays valid for as long as port lives.
    scripted = real.get();
    scripted->ports = {"/dev/ttyS0", "/dev/ttyUSB0", "COM10", "COM2", "sa"};
    scripted->answerNext(ScriptedReply{hex("AA BB"), 30, 1, 2});
    port = makeSimulatorSwitch(std::move(real), loop, defaultSimConfig());
    rx = std::make_unique<Receiver>(*port);
  }
  // Declared first and so destroyed last, since the ports and the receiver work on this loop. For
  // the same reason rx comes after port.
  VirtualLoop loop;
  ScriptedPort* scripted = nullptr;
  std::unique_ptr<SerialPort> port;
  std::unique_ptr<Receiver> rx;
};

TEST_F(PortSwitch, ListsSimAmongTheRealPortsIgnoringCase) {
  // Ignoring case, sa sorts before SIM; by byte values the capital S would put SIM first.
  EXPECT_EQ(port->listPorts(), (std::vector<std::string>{"/dev/ttyS0", "/dev/ttyUSB0", "COM10", "COM2", "sa", "SIM"}));
  scripted->ports = {"a", "Sz"};
  EXPECT_EQ(port->listPorts(), (std::vector<std::string>{"a", "SIM", "Sz"}));
  // When the real side cannot list its ports, SIM must still be offered.
  scripted->failList = true;
  EXPECT_EQ(port->listPorts(), std::vector<std::string>{"SIM"});
}

TEST_F(PortSwitch, RoutesEverythingToTheChosenSide) {
  // The real side first.
  port->setPort("COM2");
  port->setConnected(true);
  EXPECT_TRUE(scripted->connected());
  port->write(kBroadcastRead);
  loop.runFor(1000);
  EXPECT_EQ(rx->all(), hex("AA BB"));
  EXPECT_EQ(scripted->writes().size(), 1u);

  // Choosing SIM closes the real port; the meter answers through the switch.
  rx->events.clear();
  port->setPort("SIM");
  EXPECT_FALSE(scripted->connected());
  EXPECT_EQ(port->port(), "SIM");
  port->setBaudRate(9600);
  EXPECT_EQ(scripted->settings().baudRate, 9600);  // kept for the real side too
  port->setConnected(true);
  EXPECT_TRUE(port->connected());
  EXPECT_FALSE(scripted->connected());
  port->write(kBroadcastRead);
  loop.runFor(1000);
  // The count is still 1, so the request to SIM never reached the real port.
  EXPECT_EQ(scripted->writes().size(), 1u);
  const Bytes answer = rx->all();
  ASSERT_EQ(answer.size(), 23u);
  EXPECT_EQ(Bytes(answer.begin(), answer.begin() + 5), bytesOf("SSSSB"));
  EXPECT_EQ(port->settings().baudRate, 9600);

  // And back: the simulator is closed, the real port takes the traffic.
  port->setPort("COM10");
  // The cast holds because makeSimulatorSwitch builds a SimulatorPortSwitch; the SerialPort
  // interface gives no access to the inner port.
  auto& sw = static_cast<SimulatorPortSwitch&>(*port);
  EXPECT_FALSE(sw.simPort().connected());
  // Changing the port does not open the new one; the caller has to connect again.
  EXPECT_FALSE(port->connected());
  port->setConnected(true);
  port->write(kBroadcastRead);
  EXPECT_EQ(scripted->writes().size(), 2u);
  EXPECT_EQ(scripted->port(), "COM10");
}

TEST_F(PortSwitch, ARealPortThatGoesAwayIsReportedThroughTheSwitch) {
  int losses = 0;
  port->onLost = [&] { ++losses; };
  port->setPort("COM2");
  port->setConnected(true);
  scripted->lose();
  EXPECT_EQ(losses, 1);
  EXPECT_FALSE(port->connected());
}

TEST(PortSwitchWithoutRealPort, OffersOnlySim) {
  VirtualLoop loop;
  // With no real port behind it the switch still accepts other names, but they fail on opening.
  auto port = makeSimulatorSwitch(nullptr, loop, defaultSimConfig());
  EXPECT_EQ(port->listPorts(), std::vector<std::string>{"SIM"});
  port->setPort("COM1");
  EXPECT_THROW(port->setConnected(true), PortError);
  port->setPort("SIM");
  port->setConnected(true);
  EXPECT_TRUE(port->connected());
}

}  // namespace
}  // namespace velmora::sim::test
