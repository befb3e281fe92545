// What the internal page shows for each kind of accepted answer.
#include <gtest/gtest.h>

#include "protocols/internal/InternalFields.h"
#include "tests/internal/InternalStation.h"
#include "protocols/internal/InternalControls.h"

using namespace velmora;
using namespace velmora::test;

// The value is count times ten to the power e - 3, so 1234 with e = 1 gives 12.34 and with e = 4
// gives 12340. Trailing zeros go, and the point with them: 1200 with e = 1 is 12.00 and shows as
// 12.
TEST(InternalFields, ScaledReadingIsExactAndTrimmed) {
  struct Case {
    std::uint32_t count;
    int e;
    const char* text;
  };
  for (const Case& c : std::vector<Case>{
           {1234, 3, "1234"}, {1234, 0, "1.234"}, {1234, 1, "12.34"}, {1234, 2, "123.4"}, {1234, 4, "12340"},
           {0, 0, "0"}, {0, 15, "0"}, {5, 0, "0.005"}, {10, 0, "0.01"}, {1000, 0, "1"}, {1200, 1, "12"},
           {99999999, 0, "99999.999"}, {99999999, 12, "99999999000000000"},
           // Beyond a 64-bit integer and beyond the digits a double holds.
           {99999999, 15, "99999999000000000000"}, {12345679, 14, "1234567900000000000"},
       }) {
    EXPECT_EQ(scaledReadingText(c.count, c.e), c.text) << c.count << " e" << c.e;
  }
}

// The count is BCD with the lowest pair first, so 78 56 34 12 reads as 12345678. One nibble above
// nine, in either half of a byte, turns the whole count to zero and not just its own digit.
TEST(InternalFields, CountWithANibbleAboveNineIsZero) {
  const std::uint8_t good[] = {0x78, 0x56, 0x34, 0x12};
  const std::uint8_t high[] = {0x34, 0x12, 0x00, 0xA0};
  const std::uint8_t low[] = {0x3A, 0x12, 0x00, 0x00};
  EXPECT_EQ(readingCount(good), 12345678u);
  EXPECT_EQ(readingCount(high), 0u);
  EXPECT_EQ(readingCount(low), 0u);
}

// The high nibble of the type byte chooses the kind of meter and the low nibble is the exponent of
// the reading: 0x41 is a 水表 with exponent 1, so 1234 shows as 12.34. Of the status byte the low
// four bits count, and the lowest set bit wins: 0x0C has bits 4 and 8 set and reports the signal
// fault of bit 4. The high half is ignored, so 0xF0 is normal.
TEST_F(InternalStation, ReadingAnswerFields) {
  struct Case {
    std::uint8_t type, status;
    Bytes count;
    const char *kind, *value, *statusText;
  };
  const Bytes c1234{0x34, 0x12, 0x00, 0x00};
  const std::vector<Case> cases{
      {0x43, 0x10, c1234, "水表", "1234", "正常"},
      {0x40, 0x00, c1234, "水表", "1.234", "正常"},
      {0x41, 0x08, c1234, "水表", "12.34", "阀门关闭"},
      {0x53, 0x04, c1234, "直饮水表", "1234", "信号故障"},
      {0x63, 0x02, c1234, "电表", "1234", "强光故障"},
      {0x73, 0x01, c1234, "气表", "1234", "电压不足"},
      {0x83, 0x0C, c1234, "热水表", "1234", "信号故障"},
      {0x93, 0x0F, c1234, "未知", "1234", "电压不足"},
      {0x33, 0x0A, c1234, "未知", "1234", "强光故障"},
      {0x43, 0xF0, {0x3A, 0x12, 0x00, 0x00}, "水表", "0", "正常"},
      {0x4F, 0x00, {0x99, 0x99, 0x99, 0x99}, "水表", "99999999000000000000", "正常"},
  };
  // The cases share one station, and captions stay until an answer replaces them. AnswerOk is
  // therefore asserted first, so that a refused answer stops the test before leftovers from the
  // previous case are compared.
  for (const Case& c : cases) {
    // The address travels lowest pair first and is shown the other way round, as 12345678.
    const Bytes address{0x78, 0x56, 0x34, 0x12};
    exchange(reply(internalAnswer(address, 'R', readingData(c.type, c.status, c.count))));
    ASSERT_TRUE(f().state.AnswerOk) << int(c.type);
    EXPECT_EQ(internalControls(f()).lblMType.caption(), c.kind) << int(c.type);
    EXPECT_EQ(internalControls(f()).lblValue.caption(), c.value) << int(c.type);
    EXPECT_EQ(internalControls(f()).lblMStatus.caption(), c.statusText) << int(c.status);
    EXPECT_EQ(internalControls(f()).edtAddress.text(), "12345678");
    EXPECT_EQ(f().state.LastMeterAddress, "12345678");
    EXPECT_EQ(internalControls(f()).lblStatus.caption(), "读表成功");
    EXPECT_EQ(internalControls(f()).lblStatus.color(), colors::Green);
    EXPECT_EQ(internalControls(f()).lblStatus.bg(), colors::SkyBlue);
    EXPECT_EQ(f().focused(), &internalControls(f()).edtAddress);
    // With the whole text selected, the next address typed replaces the old one.
    EXPECT_TRUE(f().focusSelectsAll());
  }
}

// The second label subtracts 0x33 from each byte separately, wrapping at 256 with no borrow
// between bytes: 35 becomes 02, 78 becomes 45, 00 becomes CD and 32 becomes FF.
TEST_F(InternalStation, PasswordAreaShownRawAndLessThirtyThree) {
  exchange(reply(internalAnswer(kMeter1, 'R', readingData(0x43, 0, {0, 0, 0, 0}, {0x35, 0x78, 0x00, 0x32}))));
  EXPECT_EQ(internalControls(f()).lblLValue.caption(), "35780032");
  EXPECT_EQ(internalControls(f()).lblPassword.caption(), "0245CDFF");
}

// The same status byte reads differently here than in a reading answer. 0x0F gives the signal
// fault although its two lowest bits are set, 0x0B falls through to the closed valve, and 0x03
// counts as normal.
TEST_F(InternalStation, SelfTestExaminesOnlyTheValveAndSignalBits) {
  chooseModel(1);
  // A self-test answer carries twenty more bytes behind the reading data.
  const Bytes levels(20, 0);
  for (auto [status, text] : std::vector<std::pair<std::uint8_t, const char*>>{
           {0x0F, "信号故障"}, {0x0B, "阀门关闭"}, {0x03, "正常"}}) {
    exchange(reply(internalAnswer(kMeter1, 'T', readingData(0x43, status) + levels)));
    ASSERT_TRUE(f().state.AnswerOk);
    EXPECT_EQ(internalControls(f()).lblMStatus.caption(), text) << int(status);
    EXPECT_EQ(internalControls(f()).lblStatus.caption(), "表自检成功");
    EXPECT_EQ(internalControls(f()).lblValue.caption(), "1234");
  }
}

// The label shows total and successes. The read gives 1/1, the time-out raises the total alone to
// 2/1, and the self-test gives 3/2. The acknowledgement and the text answer leave it there.
TEST_F(InternalStation, ReadAndSelfTestAnswersCountTimeOutsToo) {
  chooseModel(1);
  const Bytes read = internalAnswer(kMeter1, 'R', readingData(0x43, 0));
  const Bytes test = internalAnswer(kMeter1, 'T', readingData(0x43, 0) + Bytes(20, 0));
  // Marks time-outs as ones to count; the unanswered broadcast below relies on it.
  f().state.TallyTimeouts = true;
  std::vector<std::string> counts;
  exchange(reply(read));
  counts.push_back(internalControls(f()).lblCount.caption());
  SendInternalFrame(f(), kReadBroadcast);  // no answer: a counted time-out
  counts.push_back(internalControls(f()).lblCount.caption());
  exchange(reply(test));
  counts.push_back(internalControls(f()).lblCount.caption());
  // Acknowledgements and texts are not counted.
  exchange(reply(internalAnswer(kMeter1, 'K')));
  exchange(reply(internalAnswer(kMeter1, 0xC1, Bytes(32, 'x'))));
  counts.push_back(internalControls(f()).lblCount.caption());
  EXPECT_EQ(counts, (std::vector<std::string>{"1/1", "2/1", "3/2", "3/2"}));
  EXPECT_EQ(internalControls(f()).InternalCounts.Total, 3);
  EXPECT_EQ(internalControls(f()).InternalCounts.Ok, 2);
}

// Meter acknowledgements write the meter box and LastMeterAddress, while 'O' and 'C' write the
// node box and LastNodeAddress. Each case also checks that the other pair is left alone.
TEST_F(InternalStation, AcknowledgementsAndTheirAddressBoxes) {
  struct Case {
    std::uint8_t command;
    bool node;
    const char* text;
  };
  const Bytes address{0x09, 0x00, 0x00, 0x10};
  for (const Case& c : std::vector<Case>{{'K', false, "阀门打开成功"},
                                         {'G', false, "阀门关闭成功"},
                                         {'S', false, "密码设置成功"},
                                         {'D', false, "读数设置成功"},
                                         {'M', false, "字轮模式设置成功"},
                                         {'O', true, "开启节点成功"},
                                         {'C', true, "关闭节点成功"}}) {
    // Both boxes and both remembered addresses start with values other than 10000009, so a field
    // that was written can be told from one that was not.
    internalControls(f()).edtAddress.setText("00000000");
    internalControls(f()).edJAddress.setText("FFFFFFFF");
    f().state.LastMeterAddress = "FFFFFFFF";
    f().state.LastNodeAddress = "";
    exchange(reply(internalAnswer(address, c.command)));
    ASSERT_TRUE(f().state.AnswerOk) << c.command;
    EXPECT_EQ(internalControls(f()).lblStatus.caption(), c.text);
    EXPECT_EQ(internalControls(f()).edtAddress.text(), c.node ? "00000000" : "10000009") << c.command;
    EXPECT_EQ(f().state.LastMeterAddress, c.node ? "FFFFFFFF" : "10000009") << c.command;
    EXPECT_EQ(internalControls(f()).edJAddress.text(), c.node ? "10000009" : "FFFFFFFF") << c.command;
    EXPECT_EQ(f().state.LastNodeAddress, c.node ? "10000009" : "") << c.command;
  }
}

// Meters and nodes acknowledge a new address with the same command 'I', so the answer itself does
// not say which box it belongs to. NodeCommandActive decides, and it must be set while the answer
// is being handled.
TEST_F(InternalStation, SetAddressAnswerGoesToTheNodeBoxWhileANodeCommandWaits) {
  const Bytes answer = internalAnswer({0x02, 0x00, 0x00, 0x00}, 'I');
  f().state.NodeCommandActive = true;
  exchange(reply(answer));
  EXPECT_EQ(internalControls(f()).lblStatus.caption(), "设置节点地址成功");
  EXPECT_EQ(internalControls(f()).edJAddress.text(), "00000002");
  EXPECT_EQ(f().state.LastNodeAddress, "00000002");
  EXPECT_EQ(internalControls(f()).edtAddress.text(), "00000000");
  EXPECT_EQ(f().state.LastMeterAddress, "FFFFFFFF");

  f().state.NodeCommandActive = false;
  exchange(reply(internalAnswer({0x03, 0x00, 0x00, 0x00}, 'I')));
  EXPECT_EQ(internalControls(f()).lblStatus.caption(), "地址设置成功");
  EXPECT_EQ(internalControls(f()).edtAddress.text(), "00000003");
  EXPECT_EQ(f().state.LastMeterAddress, "00000003");
  // Still the node address from the first half, which shows that the second answer went to the
  // meter box alone.
  EXPECT_EQ(internalControls(f()).edJAddress.text(), "00000002");
  EXPECT_EQ(f().focused(), &internalControls(f()).edtAddress);
}

TEST_F(InternalStation, TextAnswers) {
  auto text = [](const Bytes& start, std::size_t size) {
    Bytes t = start;
    t.resize(size, 0x00);
    return t;
  };
  const Bytes gbk{0xB0, 0xE6, 0xC8, 0xA8, 0xCB, 0xF9, 0xD3, 0xD0, 'A', '1'};  // 版权所有A1
  struct Case {
    std::uint8_t command;
    Bytes bytes;
    const char* success;
    std::vector<std::string> lines;
    bool setsLastMeter;
  };
  const std::vector<Case> cases{
      {0xC1, text(bytesOf("V1.02"), 32), "读版本信息成功", {"V1.02"}, false},
      {0xE1, text(bytesOf("EXT 7\r\nbuild 3"), 32), "读附加版本信息成功", {"EXT 7", "build 3"}, false},
      {0xC6, text(bytesOf("(C) Maker"), 128), "读版权成功", {"(C) Maker"}, true},
      {0xE6, text(gbk, 128), "读中文版权成功", {"版权所有A1"}, true},
      // A zero byte ends the text; what follows it is not shown.
      {0xC1, text(bytesOf("AB") + Bytes{0x00} + bytesOf("CD"), 32), "读版本信息成功", {"AB"}, false},
      // Bytes that are no GBK are shown as replacement characters.
      {0xC1, text(Bytes{'x', 0xFF, 'y'}, 32), "读版本信息成功", {"x\xEF\xBF\xBDy"}, false},
  };
  for (const Case& c : cases) {
    f().state.LastMeterAddress = "FFFFFFFF";
    exchange(reply(internalAnswer({0x11, 0x00, 0x00, 0x00}, c.command, c.bytes)));
    ASSERT_TRUE(f().state.AnswerOk) << int(c.command);
    EXPECT_EQ(internalControls(f()).Memo2.lines(), c.lines) << int(c.command);
    EXPECT_EQ(internalControls(f()).lblStatus.caption(), c.success);
    EXPECT_EQ(internalControls(f()).edtAddress.text(), "00000011");
    EXPECT_EQ(f().state.LastMeterAddress, c.setsLastMeter ? "00000011" : "FFFFFFFF") << int(c.command);
    // Stays at zero through the whole loop, since text answers are not counted.
    EXPECT_EQ(internalControls(f()).lblCount.caption(), "0/0");
  }
}

TEST_F(InternalStation, VersionAnswerShowsTheTextOfItsLength) {
  for (std::size_t n : {45u, 141u, 169u}) {
    // The frame around the text takes 13 bytes: five of head, four of address, one command, two
    // CRC and the end byte. A frame of 45 bytes thus leaves 32 for the text.
    Bytes textBytes(n - 13, 0x00);
    const std::string version = "VER-" + std::to_string(n);
    std::copy(version.begin(), version.end(), textBytes.begin());
    exchange(reply(internalAnswer(kMeter1, 'F', textBytes)), Bytes{0xFF, 0xFF, 0xFF, 0xFF, 'F'});
    ASSERT_TRUE(f().state.AnswerOk) << n;
    EXPECT_EQ(internalControls(f()).Memo2.lines(), std::vector<std::string>{version});
    EXPECT_EQ(internalControls(f()).lblStatus.caption(), "读版本成功");
    EXPECT_EQ(f().state.LastMeterAddress, "00000001");
  }
}
