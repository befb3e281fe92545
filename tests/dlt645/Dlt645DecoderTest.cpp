// What the 645 page shows for each accepted answer, row by row, and what the
// rows must never take for data: the check byte, the end byte or bytes
// behind the frame.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "protocols/dlt645/Dlt645Decoder.h"
#include "tests/dlt645/Dlt645TestFrames.h"

using namespace velmora;
using namespace velmora::test;

namespace {

using Fields = std::map<std::string, std::string>;

// Every field the answer sets, by the control it goes to.
Fields fieldsOf(const Dlt645Display& d) {
  Fields out;
  if (d.style) {
    switch (*d.style) {
      case Dlt645Display::Style::Success: out["style"] = "success"; break;
      case Dlt645Display::Style::Denied: out["style"] = "denied"; break;
      case Dlt645Display::Style::Refused: out["style"] = "refused"; break;
    }
  }
  auto put = [&out](const char* key, const std::optional<std::string>& v) {
    if (v) out[key] = *v;
  };
  put("lblTxzt", d.status);
  put("edtDz", d.meterAddress);
  put("edJAddress645", d.nodeAddress);
  put("@LastMeterAddress", d.lastMeterAddress);
  put("edtDs", d.reading);
  put("lblY0", d.y0);
  put("edtSbh", d.deviceNumber);
  put("lblYxzt", d.runStatus);
  put("lblFzt", d.valveStatus);
  put("lblYjzt", d.hardwareStatus);
  put("lblCgrcs", d.interference);
  put("edtOm", d.password);
  if (d.baudIndex) out["rgpBaud"] = std::to_string(*d.baudIndex);
  if (d.counted) out["counted"] = "1";
  if (d.refusal) out["refusal"] = "1";
  if (d.refusedRead) out["refusedRead"] = "1";
  return out;
}

// The decoding of exactly this frame, in a block of its own size so that a
// read past it is caught by the sanitizers.
Fields decode(const Bytes& frame, bool node = false, std::optional<int> sentBaud = std::nullopt,
              bool countedRead = false) {
  std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[frame.size()]);
  std::copy(frame.begin(), frame.end(), copy.get());
  return fieldsOf(decode645Frame(copy.get(), frame.size(), node, sentBaud, countedRead));
}

const char* const kAddr = "000000000001";

Fields read(const char* status, Fields more = {}) {
  more["style"] = "success";
  more["lblTxzt"] = status;
  more["edtDz"] = kAddr;
  return more;
}

struct Case {
  const char* what;
  Bytes frame;
  Fields expected;
};

void runCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(decode(c.frame), c.expected) << c.what << ": " << hexText(c.frame);
}

}  // namespace

TEST(Dlt645Rows, ReadingsOfTheTwoByteIdentifiers) {
  const Fields row2{{"@LastMeterAddress", kAddr}, {"counted", "1"}, {"lblY0", ""}};
  auto r2 = [&](Fields more) {
    more.insert(row2.begin(), row2.end());
    return read("读表成功", more);
  };
  runCases({
      {"9010, 204851.36", meterFrame(0x81, "43 C3 69 84 7B 53"), r2({{"edtDs", "204851"}})},
      {"2010 shares the row", meterFrame(0x81, "43 53 69 84 7B 53"), r2({{"edtDs", "204851"}})},
      {"all zeros", meterFrame(0x81, "43 C3 33 33 33 33"), r2({{"edtDs", "0"}})},
      {"leading zeros", meterFrame(0x81, "43 C3 49 38 35 33"), r2({{"edtDs", "205"}})},
      // Eight bytes: Y0 is decoded byte 17, and FFH arrives as 32H.
      {"with Y0 FF", meterFrame(0x81, "43 C3 49 38 35 33 33 32"), r2({{"edtDs", "205"}, {"lblY0", "FF"}})},
      // Digits that are no decimal digits are shown as they came.
      {"not BCD", meterFrame(0x81, "43 C3 33 3D 7B 53"), r2({{"edtDs", "20480A"}})},
      {"1F identifier", meterFrame(0x81, "52 C3 69 84 7B 53"),
       read("读表成功", {{"edtDs", "204851.36"}, {"lblY0", ""}, {"counted", "1"}})},
      {"1F, 000205.16", meterFrame(0x81, "52 C3 49 38 35 33"),
       read("读表成功", {{"edtDs", "205.16"}, {"lblY0", ""}, {"counted", "1"}})},
      {"1F, zeros", meterFrame(0x81, "52 C3 33 33 33 33"),
       read("读表成功", {{"edtDs", "0.00"}, {"lblY0", ""}, {"counted", "1"}})},
      {"1F with Y0", meterFrame(0x81, "52 C3 33 33 33 33 33 34"),
       read("读表成功", {{"edtDs", "0.00"}, {"lblY0", "01"}, {"counted", "1"}})},
  });
}

TEST(Dlt645Rows, FourByteIdentifierReadings) {
  runCases({
      {"000205.16", meterFrame(0x91, "33 33 33 33 49 38 35 33"),
       read("读表成功", {{"edtDs", "205.16"}, {"counted", "1"}})},
      {"zeros", meterFrame(0x91, "33 34 33 33 33 33 33 33"), read("读表成功", {{"edtDs", "0.00"}, {"counted", "1"}})},
      {"999999.99", meterFrame(0x91, "33 33 33 33 CC CC CC CC"),
       read("读表成功", {{"edtDs", "999999.99"}, {"counted", "1"}})},
      // The valve identifier with a longer field satisfies both rows: the
      // valve byte is shown, then the reading row takes the status, reads
      // the bytes behind the identifier and counts.
      {"valve and reading", meterFrame(0x91, "36 38 33 37 34 33 33 33"),
       read("读表成功", {{"lblFzt", "01"}, {"edtDs", "0.01"}, {"counted", "1"}})},
      {"only four bytes: identifier, no row 11", meterFrame(0x91, "36 38 33 37"), read("读阀状态字成功")},
      // L = 5: the reading needs offsets 14 to 17, which the field lacks.
      {"valve, five bytes", meterFrame(0x91, "36 38 33 37 34"),
       read("读表成功", {{"lblFzt", "01"}, {"counted", "1"}})},
  });
}

TEST(Dlt645Rows, AddressStatusAndCounterReads) {
  runCases({
      {"C032", meterFrame(0x81, "65 F3 34 33 33 33 33 33"), read("读地址成功")},
      {"C034", meterFrame(0x81, "67 F3 45 56 67 78 89 9A"), read("读设备编号成功", {{"edtSbh", "675645342312"}})},
      {"C020, FFH", meterFrame(0x81, "53 F3 32"), read("读运行状态字成功", {{"lblYxzt", "FF"}})},
      {"C03C", meterFrame(0x81, "6F F3 34"), read("读阀状态字成功", {{"lblFzt", "01"}})},
      {"C03D", meterFrame(0x81, "70 F3 35"), read("读硬件状态字成功", {{"lblYjzt", "02"}})},
      {"C03E", meterFrame(0x81, "71 F3 45 3C"), read("读磁干扰次数成功", {{"lblCgrcs", "1209"}})},
      {"read address 93H", meterFrame(0x93, "34 33 33 33 33 33"), read("读地址成功")},
      {"identifier unknown to the page", meterFrame(0x81, "99 F3 34"), {}},
  });
}

TEST(Dlt645Rows, AcknowledgementsAndRefusals) {
  runCases({
      {"97H", meterFrame(0x97, ""), {{"style", "success"}, {"lblTxzt", "设置成功"}}},
      {"95H", meterFrame(0x95, ""), {{"style", "success"}, {"lblTxzt", "设置成功"}}},
      {"9CH", meterFrame(0x9C, ""), {{"style", "success"}, {"lblTxzt", "写操作成功"}}},
      {"84H", meterFrame(0x84, ""), read("写操作成功")},
      {"8FH gives the password back", meterFrame(0x8F, "35 78 78 78"), read("出厂密码设置成功", {{"edtOm", "02454545"}})},
      {"89H", meterFrame(0x89, ""), read("总清零成功")},
      {"C4H illegal data", meterFrame(0xC4, "34"), {{"style", "refused"}, {"lblTxzt", "非法数据"}, {"refusal", "1"}}},
      {"C4H identifier", meterFrame(0xC4, "35"), {{"style", "refused"}, {"lblTxzt", "数据标识错"}, {"refusal", "1"}}},
      {"C4H password", meterFrame(0xC4, "37"), {{"style", "refused"}, {"lblTxzt", "密码错"}, {"refusal", "1"}}},
      {"C4H other error byte", meterFrame(0xC4, "3B"), {{"style", "refused"}, {"refusal", "1"}}},
      {"C4H without error byte", meterFrame(0xC4, ""), {{"style", "refused"}, {"refusal", "1"}}},
      // A refusal of a request the page has no text for changes nothing else.
      {"C1H", meterFrame(0xC1, "35"), {{"refusal", "1"}}},
      {"D1H", meterFrame(0xD1, "35"), {{"refusal", "1"}}},
      {"unknown control code", meterFrame(0x82, "43 C3 69 84 7B 53"), {}},
  });
  EXPECT_EQ(decode(meterFrame(0x84, ""), /*node=*/true),
            (Fields{{"style", "success"}, {"lblTxzt", "写操作成功"}, {"edJAddress645", kAddr}}));
}

TEST(Dlt645Rows, ARefusedCountedReadCountsInTotalAndSaysSo) {
  const Fields refusedRead{{"style", "refused"}, {"lblTxzt", "读表失败"}, {"refusal", "1"}, {"refusedRead", "1"}};
  struct Refusal {
    const char* what;
    Bytes frame;
    Fields expected;
  };
  for (const Refusal& c : {
           Refusal{"C1H", meterFrame(0xC1, "35"), refusedRead},
           Refusal{"D1H", meterFrame(0xD1, "35"), refusedRead},
           Refusal{"C4H without a text of its own", meterFrame(0xC4, "3B"), refusedRead},
           Refusal{"C4H keeps its error text",
                   meterFrame(0xC4, "37"),
                   {{"style", "refused"}, {"lblTxzt", "密码错"}, {"refusal", "1"}, {"refusedRead", "1"}}},
       }) {
    EXPECT_EQ(decode(c.frame, false, std::nullopt, true), c.expected) << c.what;
  }
  // A good answer to the read is no refusal.
  EXPECT_EQ(decode(meterFrame(0x81, "43 C3 69 84 7B 53"), false, std::nullopt, true).count("refusal"), 0u);
}

TEST(Dlt645Requests, TheCountedReadsAreThoseOfTheReadButton) {
  struct Case {
    const char* what;
    const char* sent;
    bool counted;
  };
  for (const Case& c : {
           Case{"9010", "68 01 00 00 00 00 00 68 01 02 43 C3 DA 16", true},
           Case{"1010", "68 01 00 00 00 00 00 68 01 02 43 43 5A 16", true},
           Case{"xx1F", "68 01 00 00 00 00 00 68 01 02 52 C3 E9 16", true},
           Case{"2007 edition", "68 01 00 00 00 00 00 68 11 04 33 33 33 33 B2 16", true},
           Case{"address C032", "68 01 00 00 00 00 00 68 01 02 65 F3 2C 16", false},
           Case{"read address 13H", "68 01 00 00 00 00 00 68 13 00 E4 16", false},
           Case{"valve write", "68 99 99 99 99 99 99 68 04 06 6E F3 35 78 78 78 6E 16", false},
           Case{"nothing sent", "", false},
       }) {
    EXPECT_EQ(isCountedReadRequest(hexBytes(c.sent)), c.counted) << c.what;
  }
}

TEST(Dlt645Rows, RateChangeSwitchesToTheRateThatWasSent) {
  const Bytes accepted = meterFrame(0x8C, "3B");
  EXPECT_EQ(decode(accepted, false, 2), read("速率请求成功", {{"rgpBaud", "2"}}));
  // An answer without a rate request of its own switches nothing.
  EXPECT_EQ(decode(accepted, false, std::nullopt), read("速率请求成功"));
  EXPECT_EQ(decode(meterFrame(0x8C, "FF"), false, 2),
            (Fields{{"style", "denied"}, {"lblTxzt", "否认速率请求"}, {"edtDz", kAddr}}));
  // FFH with the 33H offset of every data byte is the same refusal.
  EXPECT_EQ(decode(meterFrame(0x8C, "32"), false, 2),
            (Fields{{"style", "denied"}, {"lblTxzt", "否认速率请求"}, {"edtDz", kAddr}}));
  // Without the feature byte the answer says neither yes nor no.
  EXPECT_EQ(decode(meterFrame(0x8C, ""), false, 2), (Fields{{"edtDz", kAddr}}));
}

TEST(Dlt645Rows, RequestedRateComesFromTheSentFeatureByte) {
  struct Case {
    const char* sent;
    std::optional<int> index;
  };
  const std::vector<Case> cases{
      {"68 01 00 00 00 00 00 68 0C 01 37 00 16", 0}, {"68 01 00 00 00 00 00 68 0C 01 38 00 16", 0},
      {"68 01 00 00 00 00 00 68 0C 01 3B 00 16", 1}, {"68 01 00 00 00 00 00 68 0C 01 3C 00 16", 1},
      {"68 01 00 00 00 00 00 68 0C 01 43 00 16", 2}, {"68 01 00 00 00 00 00 68 0C 01 44 00 16", 2},
      {"68 01 00 00 00 00 00 68 0C 01 53 00 16", 3}, {"68 01 00 00 00 00 00 68 0C 01 54 00 16", 3},
      {"68 01 00 00 00 00 00 68 0C 01 33 00 16", std::nullopt},
      {"68 01 00 00 00 00 00 68 01 02 43 C3 00 16", std::nullopt},
      {"68 01 00 00 00 00 00 68 0C 00 00 16", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(requestedBaudIndex(hexBytes(c.sent)), c.index) << c.sent;
}

// A short data field: the check byte and the end byte stand where a longer
// answer has data. The address is chosen so that the check byte equals the
// identifier or value byte a row looks for.
TEST(Dlt645Rows, NoRowReadsPastTheDataField) {
  // Sum of 68 A0..A5 68 81 00 = 43H when A0 = F2H: the check byte is 43H.
  const Bytes checkIs43 = meterFrame(0x81, "", {0xF2, 0, 0, 0, 0, 0});
  ASSERT_EQ(checkIs43[10], 0x43);
  // 68 addr 68 C4 00 with the check byte 37H ("password error").
  const Bytes refusalCheckIs37 = meterFrame(0xC4, "", {0xA3, 0, 0, 0, 0, 0});
  ASSERT_EQ(refusalCheckIs37[10], 0x37);
  // 68 addr 68 81 01 65 with the check byte F3H: C032 spread over data and check.
  const Bytes c032Split = meterFrame(0x81, "65", {0x3C, 0, 0, 0, 0, 0});
  ASSERT_EQ(c032Split[11], 0xF3);
  // 68 addr 68 8C 00 with check FFH: a refusal only if the byte were data.
  const Bytes rateCheckIsFF = meterFrame(0x8C, "", {0xA3, 0, 0, 0, 0, 0});
  ASSERT_EQ(rateCheckIsFF[10], 0xFF);
  runCases({
      {"row 2, L = 0", checkIs43, {}},
      {"row 18, L = 0", refusalCheckIs37, {{"style", "refused"}, {"refusal", "1"}}},
      {"row 4 with one byte", c032Split, {}},
      {"row 17, L = 0", rateCheckIsFF, {{"edtDz", "0000000000" "A3"}}},
      // Row 2 with L = 4: the reading would be built from the check and end bytes.
      {"row 2, L = 4", meterFrame(0x81, "43 C3 69 84"),
       read("读表成功", {{"@LastMeterAddress", kAddr}, {"lblY0", ""}, {"counted", "1"}})},
      // Row 6 with L = 2: the status would be the check byte.
      {"row 6, L = 2", meterFrame(0x81, "53 F3"), read("读运行状态字成功")},
      {"row 5, L = 7", meterFrame(0x81, "67 F3 45 56 67 78 89"), read("读设备编号成功")},
      {"row 10, L = 3", meterFrame(0x81, "71 F3 45"), read("读磁干扰次数成功")},
      {"row 15, L = 3", meterFrame(0x8F, "35 78 78"), read("出厂密码设置成功")},
      {"row 3, L = 5", meterFrame(0x81, "52 C3 69 84 7B"), read("读表成功", {{"lblY0", ""}, {"counted", "1"}})},
  });
  // A rate answer without its byte never switches, whatever rate was sent.
  EXPECT_EQ(decode(rateCheckIsFF, false, 3).count("rgpBaud"), 0u);
}

TEST(Dlt645Rows, BytesBehindTheFrameAreNoData) {
  // The buffer continues behind the end byte; the rows still see L = 2.
  Bytes frame = meterFrame(0x81, "53 F3") + hexBytes("34 35 36 37 38 39");
  EXPECT_EQ(decode(frame), read("读运行状态字成功"));
}
