// The simulator's configuration text: what each key sets, what is refused.
#include <gtest/gtest.h>

#include "sim/SimConfigText.h"
#include "tests/sim/SimFrames.h"

namespace velmora::sim::test {
namespace {

// Parses the configuration text at three levels, a single meter description, a single line setting
// and a whole file, and checks the resulting SimConfig. The parsers add devices to the config they
// are given and report trouble by returning false with a message. Meters start from a base config,
// and the keys in the text override it. This accessor throws when the index is missing or the
// device is not an internal meter, so a wrong device fails the test instead of being misread.
const InternalMeterConfig& meterIn(const SimConfig& c, std::size_t i) { return std::get<InternalMeterConfig>(c.devices.at(i)); }

TEST(SimConfigText, MeterKeys) {
  SimConfig c;
  std::string error;
  // Number bases differ by key: type, status and noise are hexadecimal, while reading, wheels,
  // versionlen and the split settings are decimal.
  ASSERT_TRUE(parseMeterDescription("00000023,type=73,reading=12345678,status=0C,password=02454545,valve=closed,wheels=5,"
                             "positions=1.1/3.3/0/9.6,nobroadcast,versionlen=45,version=V1,copyright_cn=版权,"
                             "silent,badcrc,noise=01 02,split=4,splitgap=7,turnaround=120,echo",
                             InternalMeterConfig{}, c, error))
      << error;
  const InternalMeterConfig& m = meterIn(c, 0);
  EXPECT_EQ(m.address, "00000023");
  EXPECT_EQ(m.typeByte, 0x73);
  EXPECT_EQ(m.reading, 12345678u);
  EXPECT_EQ(m.status, 0x0C);
  EXPECT_EQ(m.password, "02454545");
  // Giving the valve a state is enough to fit the meter with one.
  EXPECT_TRUE(m.hasValve);
  EXPECT_TRUE(m.valveClosed);
  EXPECT_EQ(m.wheelCount, 5);
  EXPECT_EQ(m.wheelPositions, (std::vector<double>{1.1, 3.3, 0, 9.6}));
  EXPECT_FALSE(m.answersBroadcast);
  EXPECT_EQ(m.versionLength, 45);
  EXPECT_EQ(m.versionText, "V1");
  EXPECT_EQ(m.copyrightCn, "版权");
  // Without a number, silent and badcrc apply to every answer, hence 1.
  EXPECT_EQ(m.faults.silentEvery, 1);
  EXPECT_EQ(m.faults.corruptEvery, 1);
  EXPECT_EQ(m.faults.noise, hex("01 02"));
  EXPECT_EQ(m.faults.pieces, 4);
  EXPECT_EQ(m.faults.pieceGapMs, 7);
  EXPECT_EQ(m.faults.turnaroundMs, 120);
  // Echo belongs to the line and not to the meter, although it stands in the meter's description.
  EXPECT_TRUE(c.line.echo);
}

TEST(SimConfigText, LevelsComeInTheOrderOfTheSelfTestAnswer) {
  SimConfig c;
  std::string error;
  // Four wheels: tube D1 of wheels 0..3, then D2 of wheels 0..3, ...
  ASSERT_TRUE(parseMeterDescription("00000001,levels=1/2/3/4/5/6/7/8/9/10/11/12/13/14/15/16/17/18/19/20", {}, c, error)) << error;
  // The entry for tube t of wheel w is number t * 4 + w, counted from 0; tube 2 of wheel 3 is
  // entry 11, which holds 12. The reference points into c.devices, so it is not used after the
  // next parse adds a meter.
  const WheelLevels& l = *meterIn(c, 0).wheelLevels;
  EXPECT_EQ(l[0], (TubeLevels{1, 5, 9, 13, 17}));
  EXPECT_EQ(l[3], (TubeLevels{4, 8, 12, 16, 20}));
  ASSERT_TRUE(parseMeterDescription("00000002,codes=10/1C", {}, c, error)) << error;
  // The second code belongs to wheel 1. A list shorter than the number of wheels is accepted here,
  // unlike levels, which must be complete.
  EXPECT_EQ((*meterIn(c, 1).wheelLevels)[1], tubeLevelsForCode(0x1C));
}

TEST(SimConfigText, RefusesBadDescriptionsWithAMessage) {
  // Several entries sit just past a limit: a reading of nine digits, position 10, version length
  // 100. The value nan needs its own case because it compares false with both bounds and slips
  // through a check for too small or too large.
  const char* bad[] = {
      "",                       "1234",          "0000000G",          "00000001,type=1234", "00000001,reading=100000000",
      "00000001,reading=-1",    "00000001,wheels=7", "00000001,positions=1/x", "00000001,positions=10",
      "00000001,positions=nan", "00000001,codes=20", "00000001,levels=1/2/3", "00000001,versionlen=100",
      "00000001,split=0",       "00000001,turnaround=-5", "00000001,noise=XYZ", "00000001,password=123",
      "00000001,valve=half",    "00000001,frobnicate",
  };
  for (const char* description : bad) {
    // A fresh config for each description, so that a device added before the error was found would
    // show.
    SimConfig c;
    std::string error;
    EXPECT_FALSE(parseMeterDescription(description, {}, c, error)) << description;
    EXPECT_FALSE(error.empty()) << description;
    EXPECT_TRUE(c.devices.empty()) << description;
  }
}

TEST(SimConfigText, FileWithMetersNodesAndLineSettings) {
  const std::string text =
      "# a bus of the test rig\n"
      "baud=9600 broadcast=first\n"
      "meter 00000001,reading=5\n"
      "00000002 , Valve   # the word meter may be left out\n"
      "\n"
      "node 10000009,open\n";
  // The six wheels are in no line of the text; they reach the meters only through this base.
  InternalMeterConfig base;
  base.wheelCount = 6;
  SimConfig c;
  std::string error;
  ASSERT_TRUE(parseConfigText(text, base, c, error)) << error;
  EXPECT_EQ(c.baud, 9600);
  EXPECT_EQ(c.broadcastRule, BroadcastRule::FirstOnly);
  ASSERT_EQ(c.devices.size(), 3u);
  EXPECT_EQ(meterIn(c, 0).reading, 5u);
  EXPECT_EQ(meterIn(c, 0).wheelCount, 6);
  EXPECT_TRUE(meterIn(c, 1).hasValve);
  EXPECT_TRUE(std::get<TestRigNodeConfig>(c.devices[2]).open);

  SimConfig d;
  EXPECT_FALSE(parseConfigText("meter 00000001\nbaud=fast\n", base, d, error));
  // rfind with position 0 matches only at the start, so the message must begin with the line
  // number.
  EXPECT_EQ(error.rfind("line 2:", 0), 0u) << error;
}

}  // namespace
}  // namespace velmora::sim::test

namespace velmora::sim::test {
namespace {

TEST(SimConfigText, ProtocolWordsAndFraming) {
  SimConfig c;
  std::string error;
  // The line settings come after the meters here and still take effect, and a meter without a
  // protocol word is an internal one.
  ASSERT_TRUE(parseConfigText("meter internal:00000007,reading=5\nmeter 00000008\nframing=8E1 baud=9600\n",
                              InternalMeterConfig{}, c, error))
      << error;
  ASSERT_EQ(c.devices.size(), 2u);
  EXPECT_EQ(meterIn(c, 0).address, "00000007");
  EXPECT_EQ(meterIn(c, 0).reading, 5u);
  EXPECT_EQ(meterIn(c, 1).address, "00000008");
  EXPECT_EQ(c.framing, (LineFraming{8, 'E', 1}));
  EXPECT_EQ(c.baud, 9600);

  EXPECT_FALSE(parseConfigText("meter nosuch:00000001\n", InternalMeterConfig{}, c, error));
  EXPECT_NE(error.find("unknown protocol nosuch"), std::string::npos) << error;
  EXPECT_FALSE(parseLineSetting("framing=8Q1", c, error));
}

}  // namespace
}  // namespace velmora::sim::test
