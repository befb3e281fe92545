// One key reader for every model's description, and the shared faults each
// model shows on its own answers: a schedule by request count, the line
// timing of late and duplicated answers, and the device's tally.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <numeric>

#include "sim/DeviceDescription.h"
#include "sim/LineTiming.h"
#include "sim/ProtocolModels.h"
#include "sim/SimConfigText.h"
#include "sim/SimLine.h"
#include "sim/cjt188/Cjt188Meter.h"
#include "sim/dlt645/Dlt645Meter.h"
#include "sim/frm01/Frm01Meter.h"
#include "sim/modbus/ModbusSlave.h"
#include "tests/sim/SimFrames.h"

namespace velmora::sim::test {
namespace {

// A 68H frame of 645 or 188 with its sum and end byte, behind FE FE FE.
Bytes summed(const std::string& frame) {
  // The sum is taken before the preamble goes in front, so the FE bytes stay out of it. For 68 01
  // 00 00 00 00 00 68 01 02 43 C3 the bytes add up to 1DAH and the cast keeps DAH.
  Bytes f = hex(frame);
  f.push_back(static_cast<std::uint8_t>(std::accumulate(f.begin(), f.end(), 0u)));
  f.push_back(0x16);
  Bytes wire = hex("FE FE FE");
  wire.insert(wire.end(), f.begin(), f.end());
  return wire;
}

// The answer checks of the protocols, each written out here from the frame
// layout, not taken from the models.
bool sumHolds(const Bytes& a) {
  // Starting at the first 68H skips the preamble. The size test comes before a.end() - 2 is
  // formed, so an answer of one byte gives false instead of reaching before the buffer.
  const auto start = std::find(a.begin(), a.end(), 0x68);
  if (a.size() < 2 || start == a.end() || a.back() != 0x16) return false;
  return static_cast<std::uint8_t>(std::accumulate(start, a.end() - 2, 0u)) == a[a.size() - 2];
}
bool internalCrcHolds(const Bytes& a) {
  // Thirteen bytes are the least frame: five start bytes, four of address, the command, two of CRC
  // and the end byte. The CRC runs from the address to the last data byte and travels high byte
  // first.
  return a.size() >= 13 && meterCrc16(Bytes(a.begin() + 5, a.end() - 3)) == (a[a.size() - 3] << 8 | a[a.size() - 2]);
}
bool modbusCrcHolds(const Bytes& a) {
  if (a.size() < 4) return false;
  // Unlike the internal CRC, this one travels low byte first: the read request in models() ends in
  // C4 0B, which is the CRC 0BC4H.
  const std::uint16_t crc = modbusSlaveCrc(a, a.size() - 2);
  return a[a.size() - 2] == (crc & 0xFF) && a[a.size() - 1] == (crc >> 8);
}
bool copiesAgree(const Bytes& a) {
  // One lead byte and two copies of seven bytes make 15. There is no sum to test, so bytes 1 to 7
  // must equal bytes 8 to 14.
  return a.size() == 15 && a[0] == 0xBB && std::equal(a.begin() + 1, a.begin() + 8, a.begin() + 8);
}

struct Model {
  const char* name;
  std::string description;  // "WORD:ADDRESS", or "node ADDRESS" for a test-rig node
  Bytes request;            // one the device answers
  std::function<bool(const Bytes&)> checkHolds;
};

const std::vector<Model>& models() {
  // Each request must carry the address of its own description, or the device stays silent:
  // 00000805000001 goes out low pair first as 01 00 00 05 08 00 00. The FRM01 and Modbus rows
  // already contain their check, so they go through hex() and not summed().
  static const std::vector<Model> all{
      {"internal meter", "internal:00000001", request("00000001", cmd::Read), internalCrcHolds},
      {"test-rig node", "node 10000009", request("10000009", cmd::NodeOpen), internalCrcHolds},
      {"645 meter", "645:000000000001", summed("68 01 00 00 00 00 00 68 01 02 43 C3"), sumHolds},
      {"645 node", "645node:000010000009", summed("68 09 00 00 10 00 00 68 04 06 6E F3 33 33 33 33"), sumHolds},
      {"188 meter", "188:00000805000001", summed("68 10 01 00 00 05 08 00 00 01 03 90 1F 00"), sumHolds},
      {"FRM01 meter", "frm01:0001", hex("DD 00 01 00 00 00 00 DD 00 01 00 00 00 00"), copiesAgree},
      {"Modbus slave", "modbus:1", hex("01 03 00 00 00 02 C4 0B"), modbusCrcHolds},
  };
  return all;
}

bool parse(const std::string& description, SimConfig& config, std::string& error) {
  // The prefix includes the blank, five characters in all, so "node 10000009" goes to the node
  // parser while "645node:" falls through to the device parser. The match is case-sensitive.
  if (description.rfind("node ", 0) == 0) return parseNodeDescription(description.substr(5), config, error);
  return parseDeviceDescription(description, InternalMeterConfig{}, config, error);
}

std::unique_ptr<SimDevice> deviceFrom(const std::string& description) {
  SimConfig config;
  std::string error;
  // A refused description throws with its text and the parser's message, and at(0) throws if
  // parsing added no device, so a bad table entry fails by name.
  if (!parse(description, config, error)) throw std::invalid_argument(description + ": " + error);
  return makeDevice(config.devices.at(0));
}

// The answers of a device to the same request sent count times.
std::vector<std::optional<Bytes>> answersTo(SimDevice& device, const Bytes& request, int count) {
  std::vector<std::optional<Bytes>> answers;
  // An unanswered request keeps its place as nullopt, so answers[i] belongs to request i + 1 and
  // can be held against the fault schedule.
  for (int i = 0; i < count; ++i) answers.push_back(answerTo(device, request));
  return answers;
}

template <class T>
T& as(SimDevice& device) {
  auto* t = dynamic_cast<T*>(&device);
  if (!t) throw std::logic_error("another model");
  return *t;
}

TEST(DeviceDescription, KeysIgnoreCaseAndBlanksInEveryModel) {
  // Decimal values are checked in hundredths: Reading = 12.5 must come back as 1250 and FLOW=1.5
  // as 150. The entry without a word in front, 00000007, must build an internal meter.
  const struct {
    const char* description;
    std::function<bool(SimDevice&)> took;
  } cases[] = {
      {"modbus:5,VALUE=3", [](SimDevice& d) { return as<ModbusSlave>(d).address() == 5 && as<ModbusSlave>(d).holding().at(1) == 3; }},
      {"modbus:5, value=3", [](SimDevice& d) { return as<ModbusSlave>(d).holding().at(1) == 3; }},
      {" Modbus : 5 , Value = 3 ,", [](SimDevice& d) { return as<ModbusSlave>(d).address() == 5 && as<ModbusSlave>(d).holding().at(1) == 3; }},
      {"frm01:0001,READING=5",
       [](SimDevice& d) {
         const auto a = answerTo(d, hex("DD 00 01 00 00 00 00 DD 00 01 00 00 00 00"));
         return a && (*a)[6] == 0x00 && (*a)[7] == 0x05;
       }},
      {"frm01: 0001 , Valve = Closed", [](SimDevice& d) { return as<Frm01Meter>(d).valveClosed(); }},
      {"645:000000000001, Reading = 12.5", [](SimDevice& d) { return as<Dlt645Meter>(d).reading() == 1250u; }},
      {"645NODE:000010000009,OPEN", [](SimDevice& d) { return as<Dlt645Node>(d).open(); }},
      {"188:00000805000001 , FLOW=1.5,Closed", [](SimDevice& d) { return as<Cjt188Meter>(d).flow() == 150u && as<Cjt188Meter>(d).valveClosed(); }},
      {"Internal: 00000007 , READING = 5", [](SimDevice& d) { return as<InternalMeter>(d).countBcd()[0] == 0x05; }},
      {"00000007,Valve=CLOSED", [](SimDevice& d) { return as<InternalMeter>(d).valveClosed(); }},
      {"node 10000009, Open", [](SimDevice& d) { return as<TestRigNode>(d).open(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    std::unique_ptr<SimDevice> device;
    ASSERT_NO_THROW(device = deviceFrom(c.description));
    EXPECT_TRUE(c.took(*device));
  }
}

TEST(DeviceDescription, FaultKeysReadTheSameForEveryModel) {
  for (const Model& m : models()) {
    SCOPED_TRACE(m.name);
    // Written in mixed case and with blanks; the behaviour shows they were taken.
    const auto device = deviceFrom(m.description + ", SILENT = 2 , Corrupt=3");
    // With silence on 2 and corruption on 3, three requests show the three outcomes: a good
    // answer, none, and one whose check fails.
    const auto answers = answersTo(*device, m.request, 3);
    EXPECT_TRUE(answers[0] && m.checkHolds(*answers[0]));
    EXPECT_FALSE(answers[1]);
    EXPECT_TRUE(answers[2] && !m.checkHolds(*answers[2]));
  }
}

TEST(DeviceDescription, UnknownKeysAndBadFaultValuesAreRefusedByEveryModel) {
  const char* bad[] = {",frobnicate", ",silent=0", ",late=x", ",latems=-1", ",duplicate=-2", ",duplicategap=abc",
                       ",corrupt=", ",badcrc=1", ",split=0", ",noise=XYZ", ",turnaround=-5"};
  for (const Model& m : models()) {
    for (const char* tail : bad) {
      SCOPED_TRACE(std::string(m.name) + tail);
      // Built anew for each tail, so an empty device list afterwards shows that this very refusal
      // added nothing.
      SimConfig config;
      std::string error;
      EXPECT_FALSE(parse(m.description + tail, config, error));
      EXPECT_FALSE(error.empty());
      EXPECT_TRUE(config.devices.empty());
    }
    SimConfig config;
    std::string error;
    ASSERT_FALSE(parse(m.description + ", Frobnicate=1", config, error));
    EXPECT_NE(error.find("unknown"), std::string::npos) << error;
    // The key was written Frobnicate, so the message has to name it in lower case.
    EXPECT_NE(error.find("frobnicate"), std::string::npos) << error;
  }
}

TEST(SharedFaults, EveryModelSilencesAndCorruptsOnScheduleAndTalliesIt) {
  for (const Model& m : models()) {
    SCOPED_TRACE(m.name);
    // The reference answer comes from a device of its own, so the one under test still starts its
    // request count at 1.
    const auto clean = deviceFrom(m.description);
    const Bytes good = answerTo(*clean, m.request).value();
    ASSERT_TRUE(m.checkHolds(good));

    const auto device = deviceFrom(m.description + ",silent=3,corrupt=2");
    // Request 6 is due for both faults, being a multiple of 3 and of 2, and silence must win.
    const auto answers = answersTo(*device, m.request, 6);
    // Requests 3 and 6 unanswered; 2 and 4 spoiled in one byte of the check.
    for (int n : {1, 5}) EXPECT_EQ(answers[n - 1], good) << n;
    for (int n : {3, 6}) EXPECT_FALSE(answers[n - 1]) << n;
    for (int n : {2, 4}) {
      ASSERT_TRUE(answers[n - 1]) << n;
      const Bytes& spoiled = *answers[n - 1];
      ASSERT_EQ(spoiled.size(), good.size());
      int differing = 0;
      for (std::size_t i = 0; i < good.size(); ++i) differing += spoiled[i] != good[i];
      EXPECT_EQ(differing, 1) << n;
      EXPECT_FALSE(m.checkHolds(spoiled)) << n;
    }
    // Requests 1, 2, 4 and 5 were answered, of which 1 and 5 were good: a corrupted answer still
    // counts as an answer.
    EXPECT_EQ(device->tally().requests, 6);
    EXPECT_EQ(device->tally().answers, 4);
    EXPECT_EQ(device->tally().goodAnswers, 2);
  }
}

TEST(SharedFaults, RequestsForOtherDevicesAreNotCounted) {
  // The requests are well formed and each device sits one address higher, 2 instead of 1, so the
  // address alone explains the silence.
  const struct {
    const char* description;
    Bytes otherRequest;
  } cases[] = {
      {"internal:00000002", request("00000001", cmd::Read)},
      {"645:000000000002", summed("68 01 00 00 00 00 00 68 01 02 43 C3")},
      {"188:00000805000002", summed("68 10 01 00 00 05 08 00 00 01 03 90 1F 00")},
      {"frm01:0002", hex("DD 00 01 00 00 00 00 DD 00 01 00 00 00 00")},
      {"modbus:2", hex("01 03 00 00 00 02 C4 0B")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    const auto device = deviceFrom(c.description);
    EXPECT_FALSE(answerTo(*device, c.otherRequest));
    EXPECT_EQ(device->tally().requests, 0);
  }
}

// Late and duplicated answers, placed on a 9600-baud line of one meter.
class FaultsOnTheLine : public ::testing::Test {
 protected:
  void start(const std::string& description) {
    bus.add(deviceFrom(description));
    // The reference answer is taken from a second meter without faults, off the bus. Asking the
    // meter on the bus would use up a request of its schedule and show in the tally.
    good = answerTo(*deviceFrom("internal:00000001"), read).value();
  }
  Transmission send() {
    // Five seconds outlast the 2500 ms late answer and its bytes, so one exchange is over before
    // the next begins.
    clockUs += 5000000;  // every request on a quiet line
    return line.transmit(read, clockUs, 9600);
  }
  static Bytes bytesOf(const std::vector<LineByte>& bytes) {
    Bytes out;
    for (const LineByte& b : bytes) out.push_back(b.byte);
    return out;
  }
  const Bytes read = request("00000001", cmd::Read);
  const long long charUs = charactersTimeUs(1, 9600);
  Bytes good;
  MeterBus bus;
  // Members are built in declaration order, so bus has to stay above line, which is built from it.
  SimLine line{bus};
  long long clockUs = 0;
};

TEST_F(FaultsOnTheLine, ALateAnswerLeavesLateMsAfterTheRequest) {
  start("internal:00000001,late=2,latems=2500");
  const Transmission inTime = send();
  ASSERT_FALSE(inTime.bytes.empty());
  // atUs marks the end of a byte: the first one is complete after the 10 ms turnaround and one
  // character time.
  EXPECT_EQ(inTime.bytes.front().atUs, inTime.requestEndUs + 10000 + charUs);
  const Transmission late = send();
  ASSERT_FALSE(late.bytes.empty());
  // latems takes the place of the usual 10 ms and is not added to it: 2500000 us, not 2510000.
  EXPECT_EQ(late.bytes.front().atUs, late.requestEndUs + 2500000 + charUs);
  EXPECT_EQ(bytesOf(late.bytes), good);
  EXPECT_EQ(bus.tally().answers, 2);
  EXPECT_EQ(bus.tally().goodAnswers, 1);
}

TEST_F(FaultsOnTheLine, ADuplicatedAnswerComesTwiceGapMsApart) {
  start("internal:00000001,duplicate,duplicategap=40");
  const Transmission t = send();
  ASSERT_EQ(t.bytes.size(), 2 * good.size());
  const std::vector<LineByte> first(t.bytes.begin(), t.bytes.begin() + static_cast<std::ptrdiff_t>(good.size()));
  const std::vector<LineByte> second(t.bytes.begin() + static_cast<std::ptrdiff_t>(good.size()), t.bytes.end());
  EXPECT_EQ(bytesOf(first), good);
  EXPECT_EQ(bytesOf(second), good);
  // The second copy's first byte ends one character after the gap.
  EXPECT_EQ(second.front().atUs, first.back().atUs + 40000 + charUs);
  // One answer, and a good one: the station should count it once.
  EXPECT_EQ(bus.tally().requests, 1);
  EXPECT_EQ(bus.tally().answers, 1);
  EXPECT_EQ(bus.tally().goodAnswers, 1);
}

}  // namespace
}  // namespace velmora::sim::test
