// Real RSP_UD frames of M-Bus meters with the values another implementation
// of EN 13757-3 decodes from them. The frames and their decodings come from
// the public test-frame set of libmbus (github.com/rscada/libmbus,
// test/test-frames/NAME.hex with NAME.norm.xml beside it), read as data; no
// code of it is used. The expected values are written as this station shows
// them; where libmbus renders a value another way (times in seconds, the
// identification without its leading zero) the comment says how, and the
// values agree.
#include <gtest/gtest.h>

#include <vector>

#include "protocols/mbus/MbusLink.h"
#include "protocols/mbus/MbusRecords.h"
#include "tests/support/Hex.h"

using namespace velmora;
using namespace velmora::test;

namespace {

struct ExpectedRecord {
  const char* name;
  const char* value;
  const char* unit;
  std::uint64_t storage = 0;
  unsigned tariff = 0;
  unsigned subunit = 0;
  MbusFunction function = MbusFunction::Instantaneous;
};

struct Vector {
  const char* source;
  const char* frame;
  const char* ident;
  const char* manufacturer;
  int version;
  int medium;
  int access;
  int status;
  std::vector<ExpectedRecord> records;
  const char* manufacturerData;
};

const MbusFunction kErrorState = MbusFunction::ErrorState;
const MbusFunction kMaximum = MbusFunction::Maximum;

const std::vector<Vector>& vectors() {
  static const std::vector<Vector> all{
      {"ACW_Itron-CYBLE-M-Bus-14",
       "68 56 56 68 08 01 72 23 15 01 09 77 04 14 07 25 00 00 00 0C 78 23 15 01 09 0D 7C 08 44 49 20 2E 74 73 75 63 "
       "0A 35 35 37 36 37 30 41 4C 39 30 04 6D 1A 0E CD 13 02 7C 09 65 6D 69 74 20 2E 74 61 62 D4 09 04 13 1F 00 00 "
       "00 04 93 7F 00 00 00 00 44 13 1F 00 00 00 0F 00 01 1F A9 16",
       // libmbus: Id 9011523, Version 20, Water, AccessNumber 37.
       "09011523", "ACW", 20, 0x07, 37, 0x00,
       {{"出厂编号", "9011523", ""},
        {"cust. ID", "09LA076755", ""},
        {"日期时间", "2014-03-13 14:26", ""},  // 2014-03-13T14:26:00
        {"bat. time", "2516", ""},
        {"体积", "0.031", "m³"},
        {"体积", "0.000", "m³"},  // VIFE 7FH: libmbus gives Volume 0
        {"体积", "0.031", "m³", 1}},
       // libmbus lists these bytes last first, as "1F 01 00".
       "00 01 1F"},
      {"EFE_Engelmann-WaterStar",
       "68 51 51 68 08 0B 72 54 02 99 04 C5 14 00 06 0C 27 00 00 04 78 2E 25 4C 00 04 6D 0A 0C CD 13 04 13 4C 01 00 "
       "00 44 13 4B 01 00 00 84 01 13 4C 01 00 00 42 6C BF 1C 02 6C DF 1C 04 3B 00 00 00 00 14 3B 16 08 00 00 02 23 "
       "A7 04 01 FD 17 00 04 90 28 08 00 00 00 3F 16",
       // libmbus: Id 4990254, Warm water (30-90°C), AccessNumber 12, Status 27.
       "04990254", "EFE", 0, 0x06, 12, 0x27,
       {{"出厂编号", "4990254", ""},
        {"日期时间", "2014-03-13 12:10", ""},
        {"体积", "0.332", "m³"},
        {"体积", "0.331", "m³", 1},
        {"体积", "0.332", "m³", 2},
        {"日期", "2013-12-31", "", 1},
        {"日期", "2014-12-31", ""},
        {"体积流量", "0.000", "m³/h"},
        {"体积流量", "2.070", "m³/h", 0, 0, 0, kMaximum},
        {"通电时间", "1191", "d"},  // libmbus: 102902400 s
        {"错误标志", "00H", ""},
        {"体积（每输入脉冲增量，通道0）", "0.000008", "m³"}},
       nullptr},
      {"electricity-meter-1",
       "68 92 92 68 08 01 72 3E 02 00 05 43 4C 12 02 13 00 00 00 8C 10 04 52 12 00 00 8C 11 04 52 12 00 00 8C 20 04 "
       "33 44 77 01 8C 21 04 33 44 77 01 02 FD C9 FF 01 ED 00 02 FD DB FF 01 20 00 02 AC FF 01 4F 00 82 40 AC FF 01 "
       "EE FF 02 FD C9 FF 02 E7 00 02 FD DB FF 02 23 00 02 AC FF 02 51 00 82 40 AC FF 02 F1 FF 02 FD C9 FF 03 E4 00 "
       "02 FD DB FF 03 45 00 02 AC FF 03 A0 00 82 40 AC FF 03 E0 FF 02 FF 68 00 00 02 AC FF 00 40 01 82 40 AC FF 00 "
       "BF FF 01 FF 13 04 D9 16",
       // libmbus: Id 500023E (a digit that is no decimal, kept as sent), SBC, Version 18, Electricity.
       "0500023E", "SBC", 18, 0x02, 19, 0x00,
       {{"能量", "12520", "Wh", 0, 1},
        {"能量", "12520", "Wh", 2, 1},
        {"能量", "17744330", "Wh", 0, 2},
        {"能量", "17744330", "Wh", 2, 2},
        {"电压", "237", "V"},
        {"电流", "3.2", "A"},
        {"功率", "790", "W"},
        {"功率", "-180", "W", 0, 0, 1},
        {"电压", "231", "V"},
        {"电流", "3.5", "A"},
        {"功率", "810", "W"},
        {"功率", "-150", "W", 0, 0, 1},
        {"电压", "228", "V"},
        {"电流", "6.9", "A"},
        {"功率", "1600", "W"},
        {"功率", "-320", "W", 0, 0, 1},
        {"厂家专用", "0", ""},
        {"功率", "3200", "W"},
        {"功率", "-650", "W", 0, 0, 1},
        {"厂家专用", "4", ""}},
       nullptr},
      {"ELS_Elster-F96-Plus",
       "68 68 68 68 08 00 72 51 39 49 44 93 15 2F 04 A1 70 00 00 0C 06 00 00 00 00 8C 10 06 00 00 00 00 8C 20 13 00 "
       "00 00 00 0C 13 00 00 00 00 3C 2B BD EB DD DD 3B 3B BD EB DD 0A 5A 27 02 0A 5E 26 02 0A 62 01 00 0A 27 30 07 "
       "04 6D 09 0D CD 13 4C 06 00 00 00 00 4C 13 00 00 00 00 CC 10 06 00 00 00 00 CC 20 13 00 00 00 00 42 6C BF 15 "
       "40 16",
       // libmbus: Heat: Outlet, Version 47, AccessNumber 161, Status 70.
       "44493951", "ELS", 47, 0x04, 161, 0x70,
       {{"能量", "0", "Wh"},
        {"能量", "0", "Wh", 0, 1},
        {"体积", "0.000", "m³", 0, 2},
        {"体积", "0.000", "m³"},
        // The two error-state values hold hexadecimal digits where BCD
        // stands: libmbus turns them into numbers (13131113 W, 131.113
        // m^3/h); the station shows the digits as sent and no number.
        {"功率", "DDDDEBBD (非BCD)", "W", 0, 0, 0, kErrorState},
        {"体积流量", "DDEBBD (非BCD)", "m³/h", 0, 0, 0, kErrorState},
        {"供水温度", "22.7", "°C"},
        {"回水温度", "22.6", "°C"},
        {"温差", "0.1", "K"},
        {"运行时间", "730", "d"},  // libmbus: 63072000 s
        {"日期时间", "2014-03-13 13:09", ""},
        {"能量", "0", "Wh", 1},
        {"体积", "0.000", "m³", 1},
        {"能量", "0", "Wh", 1, 1},
        {"体积", "0.000", "m³", 1, 2},
        {"日期", "2013-05-31", "", 1}},
       nullptr},
  };
  return all;
}

}  // namespace

TEST(MbusVectors, RealFramesPassTheLinkChecksAndDecodeAsLibmbusDecodesThem) {
  for (const Vector& v : vectors()) {
    SCOPED_TRACE(v.source);
    const Bytes frame = hexBytes(v.frame);
    const MbusLocation at = locateMbusAnswer(frame, MbusExpect::UserData);
    ASSERT_EQ(at.kind, MbusLocation::Kind::Accepted);
    EXPECT_EQ(at.length, frame.size());

    const MbusTelegram t = decodeMbusLongFrame(frame);
    EXPECT_EQ(t.error, "");
    EXPECT_EQ(t.header.ident, v.ident);
    EXPECT_EQ(t.header.manufacturerLetters, v.manufacturer);
    EXPECT_EQ(t.header.version, v.version);
    EXPECT_EQ(t.header.medium, v.medium);
    EXPECT_EQ(t.header.access, v.access);
    EXPECT_EQ(t.header.status, v.status);
    ASSERT_EQ(t.records.size(), v.records.size());
    for (std::size_t i = 0; i < v.records.size(); ++i) {
      const ExpectedRecord& e = v.records[i];
      const MbusRecord& r = t.records[i];
      SCOPED_TRACE("record " + std::to_string(i));
      EXPECT_EQ(r.name, e.name);
      EXPECT_EQ(r.value, e.value);
      EXPECT_EQ(r.unit, e.unit);
      EXPECT_EQ(r.storage, e.storage);
      EXPECT_EQ(r.tariff, e.tariff);
      EXPECT_EQ(r.subunit, e.subunit);
      EXPECT_EQ(r.function, e.function);
    }
    EXPECT_EQ(t.manufacturerDataPresent, v.manufacturerData != nullptr);
    if (v.manufacturerData) {
      EXPECT_EQ(t.manufacturerData, hexBytes(v.manufacturerData));
    }
    EXPECT_FALSE(t.moreFollows);
  }
}

TEST(MbusVectors, ARealFrameWithOneByteAlteredIsRefusedByItsSum) {
  for (const Vector& v : vectors()) {
    const Bytes frame = hexBytes(v.frame);
    // Every byte between the header and the sum is covered by the sum.
    for (std::size_t i = 4; i + 2 < frame.size(); i += 7) {
      Bytes bad = frame;
      bad[i] ^= 0x10;
      EXPECT_NE(locateMbusAnswer(bad, MbusExpect::UserData).kind, MbusLocation::Kind::Accepted) << v.source << " byte " << i;
    }
  }
}
