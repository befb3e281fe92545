// The EN 13757-3 application layer: records built by hand from the standard
// for every data type, the VIF tables with their scaling, the DIFE fields,
// the orthogonal VIFEs that change a value's meaning, the fixed header, and
// user data the decoder must refuse.
#include <gtest/gtest.h>

#include <optional>

#include "protocols/mbus/MbusLink.h"
#include "protocols/mbus/MbusRecords.h"
#include "tests/support/Hex.h"

using namespace velmora;
using namespace velmora::test;

namespace {

MbusTelegram records(const std::string& hex) {
  const Bytes d = hexBytes(hex);
  return decodeMbusUserData(0x78, d.data(), d.size());
}

// User data of one record, and what the decoder must read from it.
struct RecordCase {
  const char* userData;
  const char* quantity;
  const char* value;
  const char* unit;
  const char* label = nullptr;  // the user data names the case when there is none
};

// The one record the user data holds, decoded without a fault; null (and a
// failure) otherwise.
std::optional<MbusRecord> onlyRecord(const std::string& userData, const std::string& label) {
  const MbusTelegram t = records(userData);
  EXPECT_EQ(t.error, "") << label;
  EXPECT_EQ(t.records.size(), 1u) << label << ": " << t.error;
  if (t.records.size() != 1) return std::nullopt;
  return t.records[0];
}

// The record reads as the case says: quantity, value and unit.
std::optional<MbusRecord> expectRecord(const RecordCase& c) {
  const std::string label = c.label ? c.label : c.userData;
  auto r = onlyRecord(c.userData, label);
  if (!r) return r;
  EXPECT_EQ(r->name, c.quantity) << label;
  EXPECT_EQ(r->value, c.value) << label;
  EXPECT_EQ(r->unit, c.unit) << label;
  return r;
}

}  // namespace

TEST(MbusRecords, EveryDataTypeDecodesAsTheStandardDefinesIt) {
  const RecordCase cases[] = {
      // Type A: BCD, lowest pair first.
      {"0C 13 78 56 34 12", "体积", "12345.678", "m³", "A, BCD8"},
      {"09 5A 07", "供水温度", "0.7", "°C", "A, BCD2"},
      {"0E 06 90 78 56 34 12 00", "能量", "1234567890000", "Wh", "A, BCD12"},
      {"0A 5B 23 F1", "供水温度", "-123", "°C", "A, minus sign in the top digit"},
      {"0A 13 2A 00", "体积", "002A (非BCD)", "m³", "A, a digit that is no decimal"},
      // Type B: signed binary, little-endian.
      {"01 13 FF", "体积", "-0.001", "m³", "B, int8"},
      {"02 2B 18 FC", "功率", "-1000", "W", "B, int16"},
      {"03 06 40 42 0F", "能量", "1000000000", "Wh", "B, int24"},
      {"04 13 4C 01 00 00", "体积", "0.332", "m³", "B, int32"},
      {"06 13 00 E4 0B 54 02 00", "体积", "10000000.000", "m³", "B, int48"},
      {"07 13 FF FF FF FF FF FF FF FF", "体积", "-0.001", "m³", "B, int64"},
      // Type C: unsigned where the VIF counts or addresses.
      {"01 FD 08 C8", "访问序号", "200", "", "C, access number"},
      {"01 7A FA", "总线地址", "250", "", "C, bus address"},
      {"02 FD 1C 60 09", "波特率", "2400", "Bd", "C, baud rate"},
      // Type D: flags in hexadecimal, most significant byte first.
      {"02 FD 17 05 80", "错误标志", "8005H", "", "D, error flags"},
      // Type F: date and time, 32 bits.
      {"04 6D 1A 0E CD 13", "日期时间", "2014-03-13 14:26", "", "F"},
      {"04 6D 9A 8E CD 13", "日期时间", "2014-03-13 14:26 夏令时 (无效)", "", "F, invalid and summer time"},
      // Type G: date, 16 bits.
      {"02 6C BF 1C", "日期", "2013-12-31", "", "G"},
      // Type H: IEEE 754 single, scaled by the VIF.
      {"05 13 00 00 48 41", "体积", "0.0125", "m³", "H"},
      // Type I: date and time with seconds, 48 bits (2024-02-29, a Thursday, week 9).
      {"06 6D 1E 2D 8D 1D 32 09", "日期时间", "2024-02-29 13:45:30", "", "I"},
      // Type J: time of day, 24 bits.
      {"03 6D 1E 2D 0D", "日期时间", "13:45:30", "", "J"},
      // Types K (FDH 72H) and L (FDH 73H) are kept as their bytes.
      {"04 FD 72 01 02 03 04", "夏令时", "01 02 03 04", "", "K, daylight saving"},
      {"0D FD 73 E4 0A 0B 0C 0D", "监听窗口", "0A 0B 0C 0D", "", "L, listening window"},
      // Variable length: text (sent last character first), BCD, binary.
      {"0D FD 11 05 45 44 43 42 41", "用户", "ABCDE", "", "LVAR text"},
      {"0D 13 C2 34 12", "体积", "1.234", "m³", "LVAR positive BCD"},
      {"0D 13 D2 34 12", "体积", "-1.234", "m³", "LVAR negative BCD"},
      {"0D 13 E2 10 27", "体积", "10.000", "m³", "LVAR binary"},
      {"02 FD 0A 93 15", "制造商", "ELS", "", "manufacturer code"},
      {"00 13", "体积", "", "m³", "no data"},
  };
  for (const RecordCase& c : cases) expectRecord(c);
}

TEST(MbusRecords, ThePrimaryAndExtensionTablesScaleByTheirExponents) {
  const RecordCase cases[] = {
      {"04 00 01 00 00 00", "能量", "0.001", "Wh"},
      {"04 07 01 00 00 00", "能量", "10000", "Wh"},
      {"04 0B 01 00 00 00", "能量", "1000", "J"},
      {"04 10 01 00 00 00", "体积", "0.000001", "m³"},
      {"04 17 01 00 00 00", "体积", "10", "m³"},
      {"04 1B 01 00 00 00", "质量", "1", "kg"},
      {"02 22 05 00", "通电时间", "5", "h"},
      {"02 27 D2 02", "运行时间", "722", "d"},
      {"02 2E 01 00", "功率", "1000", "W"},
      {"02 33 01 00", "功率", "1000", "J/h"},
      {"02 3B 16 08", "体积流量", "2.070", "m³/h"},
      {"02 43 01 00", "体积流量", "0.0001", "m³/min"},
      {"02 4E 01 00", "体积流量", "0.001", "m³/s"},
      {"02 53 01 00", "质量流量", "1", "kg/h"},
      {"02 5A E3 00", "供水温度", "22.7", "°C"},
      {"02 59 E3 00", "供水温度", "2.27", "°C"},
      {"02 5E 06 01", "回水温度", "26.2", "°C"},
      {"02 61 37 00", "温差", "0.55", "K"},
      {"02 67 14 00", "外部温度", "20", "°C"},
      {"02 68 E8 03", "压力", "1.000", "bar"},
      {"02 6E 2A 00", "热分配单位", "42", ""},
      {"01 71 0F", "平均时长", "15", "min"},
      {"01 76 02", "实时时长", "2", "h"},
      {"0C 78 23 15 01 09", "出厂编号", "9011523", ""},
      {"04 FB 00 0A 00 00 00", "能量", "1.0", "MWh"},
      {"04 FB 09 0A 00 00 00", "能量", "10", "GJ"},
      {"04 FB 11 0A 00 00 00", "体积", "10000", "m³"},
      {"02 FB 5B 64 00", "供水温度", "100", "°F"},
      {"02 FD 03 E8 03", "贷方金额", "1000", "货币单位"},
      {"02 FD 48 ED 00", "电压", "23.7", "V"},
      {"02 FD 5B 20 00", "电流", "3.2", "A"},
      {"02 FD 6E 10 00", "电池运行时间", "16", "月"},
      {"02 FD 26 01 00", "存储间隔", "1", "h"},
      // FDH 71H, 74H and 75H: around the codes of types K and L.
      {"01 FD 71 B5", "接收信号强度", "-75", "dBm"},
      {"02 FD 74 D2 04", "电池剩余寿命", "1234", "d"},
      {"01 FD 75 03", "表计停止次数", "3", ""},
  };
  for (const RecordCase& c : cases) expectRecord(c);
}

TEST(MbusRecords, OrthogonalVifesChangeTheMeaningTheUnitOrTheScale) {
  struct Case {
    RecordCase record;
    bool manufacturer;
  } cases[] = {
      {{"04 93 22 0A 00 00 00", "体积", "0.010", "m³/h", "per hour"}, false},
      {{"04 93 30 0A 00 00 00", "体积", "0.010", "m³/kWh", "per kWh"}, false},
      {{"04 93 3B 0A 00 00 00", "体积（仅正向累计）", "0.010", "m³", "positive contributions only"}, false},
      {{"04 93 3A 0A 00 00 00", "体积（未修正）", "0.010", "m³", "uncorrected"}, false},
      {{"04 93 75 0A 00 00 00", "体积", "0.0010", "m³", "multiplied by 10^-1"}, false},
      {{"04 93 7D 0A 00 00 00", "体积", "10", "m³", "multiplied by 10^3"}, false},
      {{"02 DA 79 05 00", "供水温度（加性修正）", "0.005", "°C", "additive correction"}, false},
      {{"04 93 7E 0A 00 00 00", "体积（预测值）", "0.010", "m³", "future value"}, false},
      {{"04 93 15 00 00 00 00", "体积[错误码15H]", "0.000", "m³", "record error code"}, false},
      {{"02 AB 48 10 00", "功率（上限值）", "16", "W", "upper limit value"}, false},
      {{"02 AB 49 03 00", "功率（超上限次数）", "3", "", "number of exceeds"}, false},
      {{"04 AB 4F 1A 0E CD 13", "功率（末次超上限结束时间）", "2014-03-13 14:26", "", "date of the last exceed's end"}, false},
      {{"02 93 39 BF 1C", "起始日期（体积）", "2013-12-31", "", "start date of"}, false},
      {{"04 90 28 08 00 00 00", "体积（每输入脉冲增量，通道0）", "0.000008", "m³", "increment per input pulse"}, false},
      // 7FH hands the rest to the manufacturer; the value keeps its meaning.
      {{"02 FD C9 FF 01 ED 00", "电压", "237", "V", "manufacturer VIFE"}, true},
      {{"01 FF 13 04", "厂家专用", "4", "", "manufacturer VIF"}, true},
      {{"02 7C 03 56 4B 42 0A 00", "BKV", "10", "", "plain-text VIF"}, false},
  };
  for (const Case& c : cases) {
    const auto r = expectRecord(c.record);
    if (r) {
      EXPECT_EQ(r->manufacturerSpecific, c.manufacturer) << c.record.label;
    }
  }
}

TEST(MbusRecords, DifAndDifesGiveFunctionStorageTariffAndSubunit) {
  struct Case {
    const char* userData;
    MbusFunction function;
    std::uint64_t storage;
    unsigned tariff;
    unsigned subunit;
  } cases[] = {
      {"04 13 01 00 00 00", MbusFunction::Instantaneous, 0, 0, 0},
      {"14 13 01 00 00 00", MbusFunction::Maximum, 0, 0, 0},
      {"24 13 01 00 00 00", MbusFunction::Minimum, 0, 0, 0},
      {"34 13 01 00 00 00", MbusFunction::ErrorState, 0, 0, 0},
      {"44 13 01 00 00 00", MbusFunction::Instantaneous, 1, 0, 0},
      {"84 01 13 01 00 00 00", MbusFunction::Instantaneous, 2, 0, 0},
      {"84 10 13 01 00 00 00", MbusFunction::Instantaneous, 0, 1, 0},
      {"84 40 13 01 00 00 00", MbusFunction::Instantaneous, 0, 0, 1},
      // Each further DIFE adds four storage bits, two tariff bits, one subunit bit.
      {"C4 D1 11 13 01 00 00 00", MbusFunction::Instantaneous, 35, 5, 1},
      {"84 8F 8F 4F 13 01 00 00 00", MbusFunction::Instantaneous, 0x1FFE, 0, 4},
  };
  for (const Case& c : cases) {
    const auto r = onlyRecord(c.userData, c.userData);
    if (!r) continue;
    EXPECT_EQ(r->function, c.function) << c.userData;
    EXPECT_EQ(r->storage, c.storage) << c.userData;
    EXPECT_EQ(r->tariff, c.tariff) << c.userData;
    EXPECT_EQ(r->subunit, c.subunit) << c.userData;
    EXPECT_EQ(r->value, "0.001") << c.userData;
  }
}

TEST(MbusRecords, SpecialFunctionsFillersAndManufacturerData) {
  MbusTelegram t = records("2F 2F 01 7A 05 2F 0F 01 02 03");
  ASSERT_EQ(t.records.size(), 1u);
  EXPECT_EQ(t.records[0].value, "5");
  EXPECT_TRUE(t.manufacturerDataPresent);
  EXPECT_EQ(t.manufacturerData, hexBytes("01 02 03"));
  EXPECT_FALSE(t.moreFollows);

  t = records("04 13 01 00 00 00 1F");
  EXPECT_EQ(t.records.size(), 1u);
  EXPECT_TRUE(t.moreFollows);
  EXPECT_TRUE(t.manufacturerData.empty());
}

TEST(MbusRecords, UserDataThatEndsInsideARecordIsRefusedKeepingTheRecordsBefore) {
  struct Case {
    const char* userData;
    const char* error;
  } cases[] = {
      {"0C 13 78 56", "数据不完整"},
      {"84", "DIFE不完整"},
      {"84 80 80 80 80 80 80 80 80 80 80 00 13 00 00 00 00", "DIFE不完整"},  // eleven DIFEs
      {"04", "缺少VIF"},
      {"04 93", "VIFE不完整"},
      {"3F", "未知的特殊DIF 3FH"},
      {"0D 13", "缺少LVAR"},
      {"0D 13 FA 00", "保留的LVAR FAH"},
      {"0D 13 05 41 42", "数据不完整"},
      {"04 7C 09 41 42", "文本VIF不完整"},
  };
  for (const Case& c : cases) {
    const MbusTelegram t = records(std::string("01 7A 05 ") + c.userData);
    EXPECT_EQ(t.error, c.error) << c.userData;
    ASSERT_EQ(t.records.size(), 1u) << c.userData;
    EXPECT_EQ(t.records[0].value, "5") << c.userData;
  }
}

TEST(MbusHeader, TheLongHeaderNamesMeterManufacturerMediumAndStatus) {
  const Bytes d = hexBytes("78 56 34 12 93 15 2F 04 A1 15 00 00");
  const MbusTelegram t = decodeMbusUserData(0x72, d.data(), d.size());
  EXPECT_EQ(t.error, "");
  ASSERT_TRUE(t.header.present);
  EXPECT_EQ(t.header.ident, "12345678");
  EXPECT_EQ(t.header.manufacturerLetters, "ELS");
  EXPECT_EQ(t.header.version, 0x2F);
  EXPECT_EQ(mbusMediumName(t.header.medium), "热量（出口）");
  EXPECT_EQ(t.header.access, 0xA1);
  EXPECT_EQ(mbusStatusText(t.header.status), "应用忙，电源电压低，临时错误");

  const Bytes shortHeader = hexBytes("07 00 00 00 04 13 01 00 00 00");
  const MbusTelegram s = decodeMbusUserData(0x7A, shortHeader.data(), shortHeader.size());
  EXPECT_TRUE(s.header.present);
  EXPECT_FALSE(s.header.longHeader);
  EXPECT_EQ(s.header.access, 7);
  EXPECT_EQ(s.records.size(), 1u);

  const Bytes cut = hexBytes("78 56 34 12 93 15");
  EXPECT_EQ(decodeMbusUserData(0x72, cut.data(), cut.size()).error, "数据头不完整");
  EXPECT_EQ(decodeMbusUserData(0x73, cut.data(), cut.size()).error, "不支持的CI 73H");
  const Bytes code{0x02};
  const MbusTelegram refusal = decodeMbusUserData(0x70, code.data(), code.size());
  EXPECT_TRUE(refusal.applicationError);
  EXPECT_EQ(refusal.errorCode, 2);
}

TEST(MbusHeader, StatusBitsAndMediaHaveTheirNames) {
  EXPECT_EQ(mbusStatusText(0x00), "正常");
  EXPECT_EQ(mbusStatusText(0x02), "应用错误");
  EXPECT_EQ(mbusStatusText(0x03), "异常/报警");
  EXPECT_EQ(mbusStatusText(0x08), "永久错误");
  EXPECT_EQ(mbusStatusText(0x27), "异常/报警，电源电压低，厂家状态20H");
  EXPECT_EQ(mbusMediumName(0x07), "水");
  EXPECT_EQ(mbusMediumName(0x02), "电");
  EXPECT_EQ(mbusMediumName(0x16), "冷水");
  EXPECT_EQ(mbusMediumName(0x3F), "保留（3FH）");
}

TEST(MbusDecimal, MantissaAndExponentBecomeAnExactDecimalText) {
  struct Case {
    long long mantissa;
    int exponent;
    const char* text;
  } cases[] = {{12520, -3, "12.520"}, {125, 1, "1250"}, {-5, -2, "-0.05"}, {0, 3, "0"}, {0, -3, "0.000"},
               {7, 0, "7"},         {-9223372036854775807LL - 1, 0, "-9223372036854775808"}};
  for (const Case& c : cases) EXPECT_EQ(mbusDecimalText(c.mantissa, c.exponent), c.text) << c.text;
}
