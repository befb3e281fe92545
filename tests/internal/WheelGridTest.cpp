// Digit wheels: the model's wheel count, the tube levels in the grid, the
// wheel codes and positions, and the cell colours.
#include <gtest/gtest.h>

#include <bitset>
#include <set>

#include "protocols/internal/InternalPage.h"
#include "tests/internal/InternalStation.h"
#include "protocols/internal/InternalControls.h"

using namespace velmora;
using namespace velmora::test;

namespace {

// Levels in the order of the self-test answer: grouped by tube, each group
// listing the wheels from the units wheel up. perWheel[i][j] is tube j of
// wheel i.
Bytes tubeMajor(const std::vector<std::array<std::uint8_t, 5>>& perWheel) {
  // The tube is the outer loop, so the level of tube j of wheel i lands at j * wheels + i. With
  // four wheels, D2 of wheel 2 is byte 6.
  Bytes levels;
  for (std::size_t j = 0; j < 5; ++j) {
    for (const auto& wheel : perWheel) levels.push_back(wheel[j]);
  }
  return levels;
}

// The frame is 23 bytes plus the levels: 5 lead bytes, 4 address, 1 command, 10 reading data, 2
// CRC and the closing 'E'.
Bytes selfTestAnswer(const Bytes& levels) {
  return internalAnswer(kMeter1, 'T', readingData(0x43, 0x00) + levels);
}

}  // namespace

// A level above 128 sets the tube's bit, with D1 as bit 4 down to D5 as bit 0. Levels 0, 255, 0,
// 255, 0 set bits 3 and 1, which is 0AH. The rows with 128 and 129 pin the limit from both sides.
TEST(WheelCodes, BitsFromTheLevels) {
  struct Case {
    std::array<std::uint8_t, 5> levels;  // D1 .. D5
    int code;
  };
  for (const Case& c : std::vector<Case>{{{200, 10, 30, 30, 30}, 0x10},
                                         {{128, 128, 128, 128, 128}, 0x00},
                                         {{129, 129, 129, 129, 129}, 0x1F},
                                         {{0, 0, 0, 0, 129}, 0x01},
                                         {{0, 255, 0, 255, 0}, 0x0A}}) {
    // With a single wheel the grouping by tube has no effect, so only the threshold and the bit
    // order are tested here.
    const Bytes levels = tubeMajor({c.levels});
    EXPECT_EQ(computeWheelCodes(levels.data(), 1, 5)[0], c.code);
  }
}

TEST(WheelCodes, LevelsAreGroupedByTube) {
  // Wheel 0 lights D1 only, wheel 1 D5 only, wheel 2 D1 and D2.
  const Bytes levels = tubeMajor({{200, 0, 0, 0, 0}, {0, 0, 0, 0, 200}, {200, 200, 0, 0, 0}, {0, 0, 0, 0, 0}});
  // The first four bytes are the D1 levels 200, 0, 200, 0, so wheels 0 and 2 get bit 4. Read wheel
  // by wheel, the same bytes would give other codes. The array has six places, and those beyond
  // the wheel count stay 0.
  const WheelCodeArray codes = computeWheelCodes(levels.data(), 4, 5);
  EXPECT_EQ(codes, (WheelCodeArray{0x10, 0x01, 0x18, 0x00, 0x00, 0x00}));
}

// Neighbouring rows may differ in one bit only, so a wheel standing between two positions reads as
// one of the two and not as a distant one.
TEST(WheelPositionTable, OneTurnChangesOneBitPerStep) {
  std::set<std::string> codes;
  for (std::size_t r = 0; r < WheelPositionTable.size(); ++r) {
    // Drops the "0x" and reads the rest as hexadecimal.
    const auto value = [](const char* code) { return std::stoi(std::string(code).substr(2), nullptr, 16); };
    const int here = value(WheelPositionTable[r].code);
    // The modulo pairs the last row with the first, because the wheel turns on from 9 to 0.
    const int next = value(WheelPositionTable[(r + 1) % WheelPositionTable.size()].code);
    EXPECT_EQ(std::bitset<5>(static_cast<unsigned>(here ^ next)).count(), 1u) << WheelPositionTable[r].code;
    codes.insert(WheelPositionTable[r].code);
  }
  // 30 of the 32 five-bit codes occur. The two left over, 0AH and 15H, are the alternating
  // patterns 01010 and 10101, and a lookup of them gives null.
  EXPECT_EQ(codes.size(), 30u);
  EXPECT_EQ(wheelPositionRange("0x0A"), nullptr);
  EXPECT_EQ(wheelPositionRange("0x15"), nullptr);
  EXPECT_STREQ(wheelPositionRange("0x1C"), "3.00-3.25");
  EXPECT_STREQ(wheelPositionRange("0x04"), "9.50-0.00");
}

// The cases sit on both sides of each limit: below 20 yellow, 20 to 39 black, 40 to 128 yellow,
// from 129 white. White therefore starts at the level that sets a code bit. Empty text and text
// that is not a number fall back to yellow.
TEST(TestGridColours, ByLevel) {
  const TestCellColors yellow{colors::Yellow, colors::Black};
  const TestCellColors black{colors::Black, colors::White};
  const TestCellColors white{colors::White, colors::Black};
  struct Case {
    const char* text;
    TestCellColors colours;
  };
  for (const Case& c : std::vector<Case>{{"", yellow}, {"0", yellow}, {"19", yellow}, {"20", black}, {"39", black},
                                         {"40", yellow}, {"128", yellow}, {"129", white}, {"255", white},
                                         {"x", yellow}}) {
    EXPECT_EQ(testGridCellColors(c.text), c.colours) << c.text;
  }
}

TEST_F(InternalStation, GridHeadingsAtStartUp) {
  // cell takes the column first and then the row. The corner cell (0, 0) belongs to both headings,
  // so both lists start with the same text.
  writeTestGridHeadings(f());
  const std::vector<std::string> top{"项目", "D1", "D2", "D3", "D4", "D5"};
  const std::vector<std::string> side{"项目", "个位", "十位", "百位", "千位", "万位", "十万位"};
  for (int c = 0; c < 6; ++c) EXPECT_EQ(internalControls(f()).gdTest.cell(c, 0), top[static_cast<std::size_t>(c)]);
  for (int r = 0; r < 7; ++r) EXPECT_EQ(internalControls(f()).gdTest.cell(0, r), side[static_cast<std::size_t>(r)]);
}

// The row count is the wheel count plus the heading row. The six-wheel model comes first, so the
// later cases also prove that rows and labels are taken away again. Item 0 keeps four wheels but
// hides the grid, the code label and the position labels.
TEST_F(InternalStation, ModelChoosesWheelsRowsLabelsAndTitle) {
  struct Case {
    int item;
    int wheels, rows;
    std::vector<bool> labels;  // lblg .. lblsw
    bool grid;
    const char* title;
  };
  const std::vector<Case> cases{
      {3, 6, 7, {true, true, true, true, true, true}, true, "Velmora -- 6位5管字轮"},
      {1, 4, 5, {true, true, true, true, false, false}, true, "Velmora -- 4位5管字轮"},
      {2, 5, 6, {true, true, true, true, true, false}, true, "Velmora -- 5位5管字轮"},
      {0, 4, 5, {false, false, false, false, false, false}, false, "Velmora"},
  };
  for (const Case& c : cases) {
    // Shown again before each choice, so that the check at the end of the loop proves that
    // choosing a model hides it.
    internalControls(f()).btnMeterTest.setVisible(true);
    chooseModel(c.item);
    EXPECT_EQ(internalControls(f()).WheelCount, c.wheels) << c.item;
    EXPECT_EQ(internalControls(f()).TubeCount, 5);
    EXPECT_EQ(internalControls(f()).gdTest.rowCount(), c.rows) << c.item;
    EXPECT_EQ(internalControls(f()).gdTest.colCount(), 6);
    EXPECT_EQ(internalControls(f()).gdTest.colWidth(), 50);
    EXPECT_EQ(internalControls(f()).gdTest.visible(), c.grid);
    EXPECT_EQ(internalControls(f()).lbCode.visible(), c.grid);
    const std::vector<bool> shown{internalControls(f()).lblg.visible(), internalControls(f()).lbls.visible(), internalControls(f()).lblb.visible(),
                                  internalControls(f()).lblq.visible(), internalControls(f()).lblw.visible(), internalControls(f()).lblsw.visible()};
    EXPECT_EQ(shown, c.labels) << c.item;
    EXPECT_EQ(f().lblTitle.caption(), c.title);
    EXPECT_FALSE(internalControls(f()).btnMeterTest.visible());
  }
}

TEST_F(InternalStation, SelfTestAnswerLengthByModel) {
  // Each length is 23 + 5 * wheels: 43 for four wheels, 48 for five, 53 for six. Item 0 expects
  // the four-wheel length although its grid is hidden.
  for (auto [item, n] : std::vector<std::pair<int, std::size_t>>{{1, 43}, {2, 48}, {3, 53}, {0, 43}}) {
    chooseModel(item);
    const Bytes levels(n - 23, 0);
    exchange(reply(selfTestAnswer(levels)));
    EXPECT_TRUE(f().state.AnswerOk) << item;
    // The text holds three characters per byte, two digits and a space, so its size shows that the
    // whole answer was received.
    EXPECT_EQ(f().edtR.text().size(), n * 3) << item;
    // Five bytes short (with its own valid CRC): waits and times out.
    exchange(reply(selfTestAnswer(Bytes(n - 28, 0))));
    // For item 2 the short frame has 43 bytes, which would be complete for a four-wheel model. The
    // expected length must therefore come from the chosen model.
    EXPECT_FALSE(f().state.AnswerOk) << item;
  }
}

TEST_F(InternalStation, SelfTestFillsTheGridCodesAndPositions) {
  chooseModel(1);
  // Codes 10H, 1CH, 0AH (not on a wheel) and 00H.
  const Bytes levels = tubeMajor({{200, 10, 30, 30, 30}, {129, 255, 200, 128, 0}, {0, 150, 0, 150, 0}, {0, 0, 0, 0, 0}});
  exchange(reply(selfTestAnswer(levels)));
  ASSERT_TRUE(f().state.AnswerOk);
  // The column is the tube number and the row is the wheel index plus one, so cell(4, 2) is D4 of
  // wheel 1. Its level of 128 is just too low to set a bit, which makes that wheel 1CH and not
  // 1EH.
  EXPECT_EQ(internalControls(f()).gdTest.cell(1, 1), "200");
  EXPECT_EQ(internalControls(f()).gdTest.cell(2, 1), "10");
  EXPECT_EQ(internalControls(f()).gdTest.cell(5, 1), "30");
  EXPECT_EQ(internalControls(f()).gdTest.cell(4, 2), "128");
  EXPECT_EQ(internalControls(f()).gdTest.cell(2, 3), "150");
  EXPECT_EQ(internalControls(f()).gdTest.cell(1, 4), "0");
  EXPECT_EQ(internalControls(f()).WheelCodes, (std::array<int, 6>{0x10, 0x1C, 0x0A, 0x00, 0x00, 0x00}));
  EXPECT_EQ(internalControls(f()).lblg.caption(), "0x10 1.00-1.25");
  EXPECT_EQ(internalControls(f()).lbls.caption(), "0x1C 3.00-3.25");
  // 0AH has no row in the position table, so the label shows the code alone.
  EXPECT_EQ(internalControls(f()).lblb.caption(), "0x0A");
  // 00H is a real position, so a dark wheel that the model has does get a range.
  EXPECT_EQ(internalControls(f()).lblq.caption(), "0x00 0.00-0.25");
  // Wheels the model lacks are written but get no position.
  EXPECT_EQ(internalControls(f()).lblw.caption(), "0x00");
  EXPECT_EQ(internalControls(f()).lblsw.caption(), "0x00");
  // The cells of wheel 0 as they are drawn: white, yellow, black, black, black.
  std::vector<TestCellColors> drawn;
  for (int col = 1; col <= 5; ++col) drawn.push_back(testGridCellColors(internalControls(f()).gdTest.cell(col, 1)));
  EXPECT_EQ(drawn, (std::vector<TestCellColors>{{colors::White, colors::Black},
                                                {colors::Yellow, colors::Black},
                                                {colors::Black, colors::White},
                                                {colors::Black, colors::White},
                                                {colors::Black, colors::White}}));
}

TEST_F(InternalStation, SixWheelModelShowsTheSixthPosition) {
  chooseModel(3);
  std::vector<std::array<std::uint8_t, 5>> wheels(6, {0, 0, 0, 0, 0});
  // Index 5 is the highest wheel. All five bits set give 16 + 8 + 4 + 2 + 1 = 31, or 1FH.
  wheels[5] = {200, 200, 200, 200, 200};  // 1FH
  exchange(reply(selfTestAnswer(tubeMajor(wheels))));
  ASSERT_TRUE(f().state.AnswerOk);
  EXPECT_EQ(internalControls(f()).lblg.caption(), "0x00 0.00-0.25");
  EXPECT_EQ(internalControls(f()).lblw.caption(), "0x00 0.00-0.25");
  EXPECT_EQ(internalControls(f()).lblsw.caption(), "0x1F 5.00-5.25");
  // Row 6 is the last of the seven rows and exists only for the six-wheel model.
  EXPECT_EQ(internalControls(f()).gdTest.cell(1, 6), "200");
}

// With item 0 the answer is still decoded and the codes stored, but the range is left out: 10H
// gives "0x10" here and "0x10 1.00-1.25" under item 1. The label is filled in although it is
// hidden.
TEST_F(InternalStation, CodesAreWrittenButNoPositionsWithTheWheelCheckOff) {
  chooseModel(0);
  const Bytes levels = tubeMajor({{200, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}});
  exchange(reply(selfTestAnswer(levels)));
  ASSERT_TRUE(f().state.AnswerOk);
  EXPECT_EQ(internalControls(f()).WheelCodes[0], 0x10);
  EXPECT_EQ(internalControls(f()).lblg.caption(), "0x10");
  EXPECT_FALSE(internalControls(f()).lblg.visible());
}
