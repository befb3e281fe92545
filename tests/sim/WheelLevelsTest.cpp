// Wanted wheel positions become tube levels in the self-test answer that
// read back, by the station's threshold rule, as the codes of those positions.
#include <gtest/gtest.h>

#include "sim/internal/InternalMeter.h"
#include "sim/internal/WheelLevels.h"
#include "tests/sim/SimFrames.h"

namespace velmora::sim::test {
namespace {

// The station's reading of a self-test answer: level k = 20 + tube x wheels
// + wheel, bit (4 - tube) set when the level is above 128.
std::vector<std::uint8_t> codesIn(const Bytes& answer, int wheels) {
  std::vector<std::uint8_t> codes(static_cast<std::size_t>(wheels), 0);
  for (int tube = 0; tube < 5; ++tube) {
    for (int wheel = 0; wheel < wheels; ++wheel) {
      if (answer.at(static_cast<std::size_t>(20 + tube * wheels + wheel)) > 128) {
        codes[static_cast<std::size_t>(wheel)] |= static_cast<std::uint8_t>(1 << (4 - tube));
      }
    }
  }
  return codes;
}

// A position inside each of the 30 ranges of the position table, with its code.
const std::pair<double, std::uint8_t> kPositionCodes[] = {
    {0.1, 0x00}, {0.3, 0x02}, {0.7, 0x12}, {1.1, 0x10}, {1.3, 0x11}, {1.7, 0x19}, {2.1, 0x18}, {2.3, 0x08},
    {2.6, 0x0C}, {3.1, 0x1C}, {3.3, 0x14}, {3.6, 0x16}, {4.1, 0x1E}, {4.3, 0x1A}, {4.6, 0x1B}, {5.1, 0x1F},
    {5.3, 0x1D}, {5.6, 0x0D}, {6.1, 0x0F}, {6.3, 0x0E}, {6.6, 0x06}, {7.1, 0x07}, {7.3, 0x17}, {7.6, 0x13},
    {8.1, 0x03}, {8.3, 0x0B}, {8.6, 0x09}, {9.1, 0x01}, {9.3, 0x05}, {9.6, 0x04},
};

TEST(WheelLevels, PositionsRoundTripThroughTheSelfTestAnswer) {
  // Six wheels per answer, five answers cover all 30 ranges.
  for (std::size_t first = 0; first < std::size(kPositionCodes); first += 6) {
    InternalMeterConfig c;
    c.wheelCount = 6;
    std::vector<std::uint8_t> wanted;
    for (std::size_t i = first; i < first + 6; ++i) {
      c.wheelPositions.push_back(kPositionCodes[i].first);
      wanted.push_back(kPositionCodes[i].second);
    }
    InternalMeter meter(c);
    const auto a = answerTo(meter, request("00000001", cmd::SelfTest));
    ASSERT_TRUE(a);
    ASSERT_EQ(a->size(), 53u);
    EXPECT_EQ(codesIn(*a, 6), wanted) << "from position " << kPositionCodes[first].first;
  }
}

TEST(WheelLevels, OneTurnChangesOneBitPerStepAndSkipsTwoCodes) {
  for (std::size_t s = 0; s < kWheelStepCodes.size(); ++s) {
    const unsigned diff = kWheelStepCodes[s] ^ kWheelStepCodes[(s + 1) % kWheelStepCodes.size()];
    EXPECT_EQ(__builtin_popcount(diff), 1) << "step " << s;
    EXPECT_NE(kWheelStepCodes[s], 0x0A);
    EXPECT_NE(kWheelStepCodes[s], 0x15);
  }
  // Range edges: d.00 and d.25 start a range, d.50 the third one; 10 wraps to 0.
  EXPECT_EQ(wheelCodeForPosition(3.0), 0x1C);
  EXPECT_EQ(wheelCodeForPosition(3.25), 0x14);
  EXPECT_EQ(wheelCodeForPosition(3.5), 0x16);
  EXPECT_EQ(wheelCodeForPosition(9.99), 0x04);
  EXPECT_EQ(wheelCodeForPosition(10.1), 0x00);
}

TEST(WheelLevels, CodesSurviveLevelsRightAtTheThreshold) {
  // 129 still counts as lit, 128 as dark.
  InternalMeterConfig c;
  c.wheelCount = 4;
  WheelLevels levels{};
  const std::uint8_t codes[] = {0x10, 0x0A, 0x1F, 0x00};
  for (int w = 0; w < 4; ++w) levels[static_cast<std::size_t>(w)] = tubeLevelsForCode(codes[w], 129, 128);
  c.wheelLevels = levels;
  InternalMeter meter(c);
  const auto a = answerTo(meter, request("00000001", cmd::SelfTest));
  ASSERT_TRUE(a);
  EXPECT_EQ(codesIn(*a, 4), (std::vector<std::uint8_t>{0x10, 0x0A, 0x1F, 0x00}));
  EXPECT_EQ(tubeLevelsForCode(0x10), (TubeLevels{200, 30, 30, 30, 30}));
}

TEST(WheelLevels, WithoutPositionsTheWheelsShowTheCount) {
  InternalMeterConfig c;
  c.reading = 1234;
  InternalMeter meter(c);
  auto a = answerTo(meter, request("00000001", cmd::SelfTest));
  ASSERT_TRUE(a);
  EXPECT_EQ(codesIn(*a, 4), (std::vector<std::uint8_t>{0x1E, 0x1C, 0x18, 0x10}));  // 4, 3, 2, 1
  ASSERT_TRUE(answerTo(meter, request("00000001", cmd::SetReading, hex("98 76 00 00"))));
  a = answerTo(meter, request("00000001", cmd::SelfTest));
  EXPECT_EQ(codesIn(*a, 4), (std::vector<std::uint8_t>{0x03, 0x01, 0x0F, 0x07}));  // 8, 9, 6, 7
}

}  // namespace
}  // namespace velmora::sim::test
