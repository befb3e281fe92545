// The Modbus page's texts and bytes: value formats, register and address
// texts, baud codes, the "+" step and the CRC order of a request.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/StationError.h"
#include "protocols/modbus/ModbusDecoder.h"
#include "protocols/modbus/ModbusFields.h"
#include "protocols/modbus/ModbusFrame.h"
#include "tests/support/Hex.h"

using namespace velmora;
using velmora::test::hexBytes;

namespace {

struct ValueCase {
  std::int32_t v;
  bool hexDigits;
  const char* text;
};

// Decimal text is the number in hundredths. In the hexadecimal rows the digits are padded with
// zeros to one more than the decimal number has, at least three and at most eight, and the point
// goes before the last two: 5004H is 20484, five digits, so six are shown, 0050.04; 2048H is 8264,
// so five, 020.48.
TEST(ModbusValueText, BothFormatsOfAFunction03Value) {
  const ValueCase cases[] = {
      {20484, false, "204.84"},  {5, false, "0.05"},       {204851, false, "2048.51"}, {0, false, "0.00"},
      {99, false, "0.99"},       {100, false, "1.00"},     {0x5004, true, "0050.04"},  {0x05, true, "0.05"},
      {0x99, true, "00.99"},     {0x2048, true, "020.48"}, {0x00987654, true, "009876.54"},
      {99, true, "0.63"},        {100, true, "00.64"},     {0x7FFFFFFF, true, "7FFFFF.FF"},
      // The top bit set: the signed number it is, in either format.
      {-5, false, "-0.05"},      {-20484, false, "-204.84"},
      {std::numeric_limits<std::int32_t>::min(), false, "-21474836.48"},
      {-5, true, "-0.05"},       {-0x5004, true, "-0050.04"},
      {std::numeric_limits<std::int32_t>::min(), true, "-800000.00"},
  };
  for (const ValueCase& c : cases) {
    EXPECT_EQ(modbusRegisterValueText(c.v, c.hexDigits), c.text) << c.v << (c.hexDigits ? " hex" : " dec");
  }
}

// Below one the text begins with the point, where the function 03H format writes a zero: 12 gives
// .12 here and 0.12 there. A minus sign goes in front of the point.
TEST(ModbusValueText, ScaledFunction04ValueHasNoLeadingZero) {
  const std::pair<std::int32_t, const char*> cases[] = {
      {5, ".05"}, {12, ".12"}, {2048, "20.48"}, {0, ".00"}, {100, "1.00"}, {-5, "-.05"}, {-2048, "-20.48"}};
  for (const auto& [v, text] : cases) EXPECT_EQ(modbusScaledValueText(v), text) << v;
}

TEST(ModbusValueText, FloatOfTheFirstRegisterAsLowWord) {
  const Bytes frame = hexBytes("01 04 08 00 00 44 9A 00 00 00 00");
  EXPECT_EQ(modbusFloatOf(frame.data()), 1232.0f);
  EXPECT_EQ(modbusFloatText(modbusFloatOf(frame.data())), "1232");
  // Fifteen significant digits of the float's exact value, so 0.1f shows the error of its binary
  // form. Exponents carry neither a plus sign nor leading zeros, as in E20 and E-7.
  EXPECT_EQ(modbusFloatText(0.1f), "0.100000001490116");
  EXPECT_EQ(modbusFloatText(-2.5f), "-2.5");
  EXPECT_EQ(modbusFloatText(1e20f), "1.00000002004088E20");
  EXPECT_EQ(modbusFloatText(1.5e-7f), "1.50000005305628E-7");
  EXPECT_EQ(modbusFloatText(std::numeric_limits<float>::quiet_NaN()), "NAN");
  EXPECT_EQ(modbusFloatText(-std::numeric_limits<float>::infinity()), "-INF");
}

// The four bytes behind the count form one two's complement number, highest byte first: FFFFFFFBH
// is -5. Only a pointer is passed, so the caller must make sure that seven bytes are there.
TEST(ModbusValueText, ValueIsSignedHighRegisterFirst) {
  EXPECT_EQ(modbusValueOf(hexBytes("01 03 04 00 00 50 04").data()), 20484);
  EXPECT_EQ(modbusValueOf(hexBytes("01 03 04 12 34 56 78").data()), 0x12345678);
  EXPECT_EQ(modbusValueOf(hexBytes("01 03 04 FF FF FF FB").data()), -5);
}

// Missing digits are filled with zeros on the right, not the left: 24 is register 2400H, and 0024H
// needs all four digits.
TEST(ModbusRegister, PositionTextIsPaddedAtItsEnd) {
  const std::pair<const char*, std::uint16_t> cases[] = {
      {"0000", 0x0000}, {"0024", 0x0024}, {"24", 0x2400}, {"2", 0x2000}, {"", 0x0000}, {"ffFF", 0xFFFF}, {"024", 0x0240}};
  for (const auto& [text, reg] : cases) EXPECT_EQ(modbusRegisterOf(text), reg) << text;
  // Signs, blanks and an 0x prefix are refused by an exception, though common number parsers would
  // take some of them.
  for (const char* bad : {"G1", "00 1", "-1", "0x10"}) EXPECT_THROW(modbusRegisterOf(bad), ConvertError) << bad;
}

TEST(ModbusAddressText, DecimalAndHexReadings) {
  EXPECT_EQ(modbusDecimal("0010"), 10);
  EXPECT_EQ(modbusDecimal("-2147483648"), std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(modbusDecimal("+7"), 7);
  // These readings return an empty optional instead of throwing. 2147483648 is one above the
  // largest 32-bit signed number, so it is refused and does not wrap.
  for (const char* bad : {"", "-", "000A", "2147483648", "1 ", "99999999999999999999"}) {
    EXPECT_FALSE(modbusDecimal(bad).has_value()) << bad;
  }
  EXPECT_EQ(modbusHex("0010"), 16);
  EXPECT_EQ(modbusHex("000a"), 10);
  // Eight hexadecimal digits fill the 32 bits, and the top bit makes the result negative; a ninth
  // digit is refused.
  EXPECT_EQ(modbusHex("FFFFFFFF"), -1);
  for (const char* bad : {"", "G", "123456789", "-1"}) EXPECT_FALSE(modbusHex(bad).has_value()) << bad;
}

TEST(ModbusAddressText, CurrentAndNewAddressMatches) {
  const ModbusAddresses a = modbusAddressesOf("000A", "0300");
  EXPECT_TRUE(a.isCurrent(0x0A));   // hexadecimal reading
  EXPECT_FALSE(a.isCurrent(0x00));  // the decimal reading fails and matches nothing
  EXPECT_TRUE(a.isCurrent(0x01));   // always
  EXPECT_TRUE(a.isNew(0x2C));       // 300 decimal, low byte
  EXPECT_TRUE(a.isNew(0x00));       // 0300H, low byte
  EXPECT_FALSE(a.isNew(0x01));
  const ModbusAddresses b = modbusAddressesOf("0010", "xx");
  EXPECT_TRUE(b.isCurrent(10));
  EXPECT_TRUE(b.isCurrent(16));
  // Neither reading of xx succeeds, so no slave byte may match, 00H included: a failed reading
  // must not count as address 0.
  for (int i = 0; i < 256; ++i) EXPECT_FALSE(b.isNew(static_cast<std::uint8_t>(i)));
}

TEST(ModbusBaudCode, WaterAndElectricityMeterTables) {
  const std::uint8_t water[] = {0x01, 0x02, 0x03, 0x04};
  const std::uint8_t electricity[] = {0x04, 0x03, 0x02, 0x01};
  // Item i has code i + 1 in the first table and 4 - i in the second, so the same list position
  // means a different byte for each kind of meter.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(modbusBaudCode(i, false), water[i]) << i;
    EXPECT_EQ(modbusBaudCode(i, true), electricity[i]) << i;
  }
}

// Any result above 9999 becomes 0000 and is not cut to its last four digits: 10000 counts to 10001
// and gives 0000, not 0001. Shorter texts come back padded to four digits.
TEST(ModbusIncrement, DecimalCountingInFourDigits) {
  const std::pair<const char*, const char*> cases[] = {
      {"9999", "0000"}, {"0099", "0100"}, {"0001", "0002"}, {"0009", "0010"}, {"12", "0013"}, {"0", "0001"},
      {"10000", "0000"}};
  for (const auto& [text, next] : cases) EXPECT_EQ(modbusIncrementedAddress(text), next) << text;
  // A sign is no part of an address: "-3" would count to "00-2".
  for (const char* bad : {"000A", "", "x", "-3", "+5", "-0", "+"}) {
    EXPECT_THROW(modbusIncrementedAddress(bad), ConvertError) << bad;
  }
}

TEST(ModbusFrame, CrcInEitherByteOrder) {
  // The CRC of these six bytes is 0BC4H, so the low byte C4 goes first in one order and last in
  // the other; the data bytes are the same in both.
  const Bytes request = hexBytes("01 03 00 00 00 02");
  EXPECT_EQ(modbusFrame(request, CrcOrder::LowFirst), hexBytes("01 03 00 00 00 02 C4 0B"));
  EXPECT_EQ(modbusFrame(request, CrcOrder::HighFirst), hexBytes("01 03 00 00 00 02 0B C4"));
  EXPECT_EQ(modbusFrame(hexBytes("01 10 00 15 00 01 02 05 04"), CrcOrder::LowFirst),
            hexBytes("01 10 00 15 00 01 02 05 04 A6 06"));
}

}  // namespace
