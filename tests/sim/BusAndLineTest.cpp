// Several meters on one line, the broadcast rule, and the line's byte timing.
#include <gtest/gtest.h>

#include <random>

#include "sim/internal/InternalMeter.h"
#include "sim/LineTiming.h"
#include "sim/SimLine.h"
#include "sim/internal/TestRigNode.h"
#include "tests/sim/SimFrames.h"

namespace velmora::sim::test {
namespace {

InternalMeterConfig meterAt(const char* address, std::uint32_t reading = 0) {
  InternalMeterConfig c;
  c.address = address;
  c.reading = reading;
  return c;
}

Bytes answerOf(const InternalMeterConfig& c, const Bytes& frame) {
  InternalMeter alone(c);
  return answerTo(alone, frame).value();
}

Bytes bytesOfLine(const Transmission& t) {
  Bytes out;
  for (const LineByte& b : t.bytes) out.push_back(b.byte);
  return out;
}

class ThreeMeterBus : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const auto& c : configs) bus.add(std::make_unique<InternalMeter>(c));
  }
  InternalMeter& meter(std::size_t i) { return *bus.find<InternalMeter>(i); }

  std::vector<InternalMeterConfig> configs{meterAt("00000001", 11), meterAt("00000002", 22), meterAt("00000003", 33)};
  MeterBus bus;
  SimLine line{bus};
  long long clockUs = 0;
  Transmission send(const Bytes& frame) {
    clockUs += 1000000;  // a second apart: every request starts on a quiet line
    return line.transmit(frame, clockUs, 2400);
  }
};

TEST_F(ThreeMeterBus, OnlyTheAddressedMeterAnswers) {
  const Bytes read2 = request("00000002", cmd::Read);
  const Transmission t = send(read2);
  ASSERT_EQ(t.replies.size(), 1u);
  EXPECT_EQ(t.replies[0].source, 1u);
  EXPECT_EQ(bytesOfLine(t), answerOf(configs[1], read2));
  EXPECT_TRUE(send(request("00000004", cmd::Read)).bytes.empty());
}

TEST_F(ThreeMeterBus, BroadcastAnswersCollideAsTheAndOfAllThree) {
  const Bytes broadcastRead = hex("FE FE FE 42 42 42 42 53 FF FF FF FF 52 2D 3E 45");
  const Transmission t = send(broadcastRead);
  EXPECT_EQ(t.replies.size(), 3u);
  Bytes wiredAnd = answerOf(configs[0], broadcastRead);
  for (int i = 1; i < 3; ++i) {
    const Bytes a = answerOf(configs[static_cast<std::size_t>(i)], broadcastRead);
    for (std::size_t k = 0; k < a.size(); ++k) wiredAnd[k] &= a[k];
  }
  const Bytes heard = bytesOfLine(t);
  EXPECT_EQ(heard, wiredAnd);
  // What arrives is no valid answer of anyone: its CRC fails.
  ASSERT_EQ(heard.size(), 23u);
  EXPECT_NE(meterCrc16(Bytes(heard.begin() + 5, heard.begin() + 20)), heard[20] << 8 | heard[21]);
}

TEST_F(ThreeMeterBus, EveryMeterObeysABroadcastWhateverTheRule) {
  for (BroadcastRule rule : {BroadcastRule::Collide, BroadcastRule::FirstOnly, BroadcastRule::InTurn}) {
    bus.broadcastRule = rule;
    send(request("FFFFFFFF", cmd::SetReading, hex("05 00 00 00")));
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(meter(i).countBcd()[0], 0x05) << i;
    send(request("FFFFFFFF", cmd::SetReading, hex("00 00 00 00")));
  }
}

TEST_F(ThreeMeterBus, FirstOnlyRuleLetsTheFirstMeterAnswerClean) {
  bus.broadcastRule = BroadcastRule::FirstOnly;
  const Bytes read = request("FFFFFFFF", cmd::Read);
  const Transmission t = send(read);
  ASSERT_EQ(t.replies.size(), 1u);
  EXPECT_EQ(bytesOfLine(t), answerOf(configs[0], read));
  // Addressed requests are not touched by the rule.
  EXPECT_EQ(bytesOfLine(send(request("00000003", cmd::Read))), answerOf(configs[2], request("00000003", cmd::Read)));
}

TEST_F(ThreeMeterBus, InTurnRulePutsTheAnswersBackToBack) {
  bus.broadcastRule = BroadcastRule::InTurn;
  const Bytes read = request("FFFFFFFF", cmd::Read);
  const Transmission t = send(read);
  ASSERT_EQ(t.replies.size(), 3u);
  Bytes expected;
  for (const auto& c : configs) {
    const Bytes a = answerOf(c, read);
    expected.insert(expected.end(), a.begin(), a.end());
  }
  EXPECT_EQ(bytesOfLine(t), expected);
  // The second answer starts a turnaround after the first one ended.
  EXPECT_EQ(t.replies[1].startUs - t.replies[0].startUs, 105416 + 10000);
}

TEST(MeterBusBroadcast, AMeterThatDoesNotAnswerBroadcastsLeavesTheOtherClean) {
  MeterBus bus;
  InternalMeterConfig quiet = meterAt("00000001");
  quiet.answersBroadcast = false;
  bus.add(std::make_unique<InternalMeter>(quiet));
  bus.add(std::make_unique<InternalMeter>(meterAt("00000002", 7)));
  SimLine line(bus);
  const Bytes read = request("FFFFFFFF", cmd::Read);
  EXPECT_EQ(bytesOfLine(line.transmit(read, 0, 9600)), answerOf(meterAt("00000002", 7), read));
}

TEST(SimLineTiming, ReadExchangeAt2400Baud) {
  MeterBus bus;
  bus.add(std::make_unique<InternalMeter>(meterAt("00000001")));
  SimLine line(bus);
  const Transmission t = line.transmit(request("00000001", cmd::Read), 0, 2400);
  // 16 request bytes: 16 x 11 / 2400 s; the meter answers 10 ms after the
  // last one; 23 answer bytes take 23 x 11 / 2400 s = 105.4 ms.
  EXPECT_EQ(t.requestEndUs, 73333);
  ASSERT_EQ(t.bytes.size(), 23u);
  EXPECT_EQ(t.bytes.front().atUs, 73333 + 10000 + 4583);
  EXPECT_EQ(t.bytes.back().atUs, 73333 + 10000 + 105416);
  for (std::size_t i = 1; i < t.bytes.size(); ++i) {
    const long long gap = t.bytes[i].atUs - t.bytes[i - 1].atUs;
    EXPECT_TRUE(gap == 4583 || gap == 4584) << i << ": " << gap;
  }
}

TEST(SimLineTiming, EchoSplitAndSlowTurnaround) {
  MeterBus bus;
  InternalMeterConfig c = meterAt("00000001");
  c.faults.pieces = 2;
  c.faults.pieceGapMs = 20;
  c.faults.turnaroundMs = 300;
  bus.add(std::make_unique<InternalMeter>(c));
  SimLine line(bus, LineOptions{true});
  const Bytes read = request("00000001", cmd::Read);
  const Transmission t = line.transmit(read, 0, 9600);
  ASSERT_EQ(t.bytes.size(), 16u + 23u);
  // The converter gives every request byte back as it goes out...
  for (std::size_t i = 0; i < 16; ++i) {
    EXPECT_EQ(t.bytes[i].byte, read[i]);
    EXPECT_EQ(t.bytes[i].atUs, charactersTimeUs(i + 1, 9600));
  }
  // ...then, 300 ms after the last one, 12 bytes, 20 ms of silence, 11 bytes.
  const long long answerStart = charactersTimeUs(16, 9600) + 300000;
  EXPECT_EQ(t.bytes[16].atUs, answerStart + charactersTimeUs(1, 9600));
  EXPECT_EQ(t.bytes[16 + 11].atUs, answerStart + charactersTimeUs(12, 9600));
  EXPECT_EQ(t.bytes[16 + 12].atUs, answerStart + charactersTimeUs(12, 9600) + 20000 + charactersTimeUs(1, 9600));
  Bytes answer;
  for (std::size_t i = 16; i < t.bytes.size(); ++i) answer.push_back(t.bytes[i].byte);
  EXPECT_EQ(answer, answerOf(meterAt("00000001"), read));
}

TEST(SimLineTiming, AGapOfThreeAndAHalfCharactersEndsAHalfRequest) {
  MeterBus bus;
  bus.add(std::make_unique<InternalMeter>(meterAt("00000001")));
  SimLine line(bus);
  const Bytes read = request("00000001", cmd::Read);
  const Bytes head(read.begin(), read.begin() + 8);
  const Bytes tail(read.begin() + 8, read.end());
  const long long charUs = charactersTimeUs(1, 2400);
  // Tail 3 characters after the head: still one request.
  Transmission t = line.transmit(head, 0, 2400);
  t = line.transmit(tail, charactersTimeUs(8, 2400) + 3 * charUs, 2400);
  EXPECT_EQ(t.replies.size(), 1u);
  // Tail 4 characters later: the meter has given up on the head.
  t = line.transmit(head, 10000000, 2400);
  t = line.transmit(tail, 10000000 + charactersTimeUs(8, 2400) + 4 * charUs, 2400);
  EXPECT_TRUE(t.replies.empty());
}

TEST(SimLineTiming, BytesWrittenWhileTheLastAreStillGoingOutQueueBehindThem) {
  MeterBus bus;
  bus.add(std::make_unique<InternalMeter>(meterAt("00000001")));
  SimLine line(bus);
  const Bytes read = request("00000001", cmd::Read);
  line.transmit(Bytes(read.begin(), read.begin() + 8), 0, 2400);
  const Transmission t = line.transmit(Bytes(read.begin() + 8, read.end()), 0, 2400);
  EXPECT_EQ(t.requestEndUs, 73333);
  EXPECT_EQ(t.replies.size(), 1u);
}

TEST(SimLineRobustness, LineGarbageNeverUpsetsTheDevices) {
  MeterBus bus;
  InternalMeterConfig c = meterAt("00000001");
  c.hasValve = true;
  bus.add(std::make_unique<InternalMeter>(c));
  bus.add(std::make_unique<TestRigNode>(TestRigNodeConfig{}));
  SimLine line(bus, LineOptions{true});
  std::mt19937 random(20261220);
  // Garbage rich in header bytes, so that frames start and break off often.
  const std::uint8_t alphabet[] = {0x42, 0x53, 0x45, 0xFE, 0xFF, 0x00, 0x01, 0x52, 0x49, 0x58, 0x4D};
  long long clock = 0;
  for (int round = 0; round < 3000; ++round) {
    Bytes chunk(random() % 40);
    for (auto& b : chunk) b = (random() % 3) ? alphabet[random() % std::size(alphabet)] : static_cast<std::uint8_t>(random());
    clock += random() % 50000;
    const Transmission t = line.transmit(chunk, clock, 9600);
    for (const PlacedReply& r : t.replies) {
      ASSERT_GE(r.reply.bytes.size(), 13u);
      EXPECT_EQ(meterCrc16(Bytes(r.reply.bytes.begin() + 5, r.reply.bytes.end() - 3)),
                r.reply.bytes[r.reply.bytes.size() - 3] << 8 | r.reply.bytes[r.reply.bytes.size() - 2]);
    }
  }
  // After a pause the meter reads as ever, wherever the garbage left it.
  const InternalMeter& meter = *bus.find<InternalMeter>();
  const Transmission t = line.transmit(request(addressText(meter.address()), cmd::Read), clock + 1000000, 9600);
  EXPECT_EQ(t.replies.size(), 1u);
}

}  // namespace
}  // namespace velmora::sim::test

namespace velmora::sim::test {
namespace {

// A meter whose UART runs one stop bit with even parity, as a test-rig node
// of the 645 page does.
class EvenParityMeter : public InternalMeter {
 public:
  using InternalMeter::InternalMeter;
  LineFraming framing() const override { return {8, 'E', 1}; }
};

TEST(LineFraming, ADeviceHearsOnlyRequestsAtItsOwnFraming) {
  MeterBus bus;
  bus.add(std::make_unique<EvenParityMeter>(meterAt("00000001", 11)));
  bus.add(std::make_unique<InternalMeter>(meterAt("00000002", 22)));
  SimLine line{bus};
  const Bytes read1 = request("00000001", cmd::Read);
  const Bytes read2 = request("00000002", cmd::Read);

  // The station's pages run 8N2: the even-parity meter understands nothing.
  EXPECT_TRUE(line.transmit(read1, 1000000, 2400).replies.empty());
  EXPECT_EQ(line.transmit(read2, 2000000, 2400).replies.size(), 1u);

  bus.lineFraming = {8, 'E', 1};
  const Transmission t = line.transmit(read1, 3000000, 2400, 11);
  ASSERT_EQ(t.replies.size(), 1u);
  EXPECT_EQ(t.replies[0].source, 0u);
  EXPECT_TRUE(line.transmit(read2, 4000000, 2400, 11).replies.empty());
}

TEST(LineFraming, TextsAreParsedAndRefused) {
  EXPECT_EQ(LineFraming::parse("8e1"), (LineFraming{8, 'E', 1}));
  EXPECT_EQ(LineFraming::parse("8N2")->bitsPerCharacter(), 11);
  EXPECT_EQ(LineFraming::parse("7O1")->bitsPerCharacter(), 10);
  for (const char* bad : {"", "8X1", "9N1", "8N3", "8N", "8N1 "}) EXPECT_FALSE(LineFraming::parse(bad)) << bad;
}

}  // namespace
}  // namespace velmora::sim::test
