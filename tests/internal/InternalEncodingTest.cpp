// Address, password, reading and hardware-word encodings of the internal
// meters, and the decimal test the commands apply to what the operator typed.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "protocols/internal/InternalEncoding.h"
#include "platform/StationError.h"

using namespace velmora;

namespace {

// The wire bytes stand in the order encodeAddress returns them, first byte first.
struct AddressCase {
  const char* text;
  WireWord wire;
};

class AddressEncoding : public ::testing::TestWithParam<AddressCase> {};

}  // namespace

// The text is cut into pairs from the left, then the pairs are reversed: "12345" gives 12, 34, 5
// and nothing, so the word is 00 05 34 12.
TEST_P(AddressEncoding, LastPairGoesFirstAndMissingPairsReadAsZero) {
  EXPECT_EQ(encodeAddress(GetParam().text), GetParam().wire) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, AddressEncoding,
    ::testing::Values(AddressCase{"00000001", {0x01, 0x00, 0x00, 0x00}},
                      AddressCase{"10000009", {0x09, 0x00, 0x00, 0x10}},
                      AddressCase{"FFFFFFFF", {0xFF, 0xFF, 0xFF, 0xFF}},
                      AddressCase{"abcdef12", {0x12, 0xEF, 0xCD, 0xAB}},
                      AddressCase{"1234", {0x00, 0x00, 0x34, 0x12}},
                      // The third pair holds one character: that digit alone.
                      AddressCase{"12345", {0x00, 0x05, 0x34, 0x12}},
                      AddressCase{"", {0x00, 0x00, 0x00, 0x00}},
                      // Only the first eight characters address the meter.
                      AddressCase{"1234567890", {0x78, 0x56, 0x34, 0x12}}),
    // Named by the text typed.
    [](const ::testing::TestParamInfo<AddressCase>& i) {
      // GoogleTest wants these names unique and made of letters, digits and underscores, so a new
      // text with a space or a sign needs a mapping here.
      return *i.param.text ? "Text_" + std::string(i.param.text) : std::string("Empty");
    });

// A plain TEST cannot share a suite name with the parameterized fixture, hence the separate name.
TEST(AddressEncodingErrors, NonHexCharacterAnywhereIsAConversionError) {
  // The sign, the space and the 0x prefix are listed because number parsers such as strtoul would
  // accept them; here every character must be a hex digit.
  for (const char* text : {"1234567G", "G2345678", "1234 678", "-1234567", "12345\xE4", "0x123456"}) {
    EXPECT_THROW(encodeAddress(text), ConvertError) << text;
  }
}

TEST(PasswordEncoding, TextOrderEachPairPlus33Hex) {
  // Unlike an address, the pairs keep their order: 02H + 33H = 35H comes first, then 45H + 33H =
  // 78H three times.
  EXPECT_EQ(encodePassword("02454545"), (WireWord{0x35, 0x78, 0x78, 0x78}));
  EXPECT_EQ(encodePassword("00000000"), (WireWord{0x33, 0x33, 0x33, 0x33}));
  // 99H + 33H = CCH; pairs read as hex, so a decimal pair is its BCD byte.
  EXPECT_EQ(encodePassword("12349999"), (WireWord{0x45, 0x67, 0xCC, 0xCC}));
  // The sum wraps at 256.
  EXPECT_EQ(encodePassword("DD000000"), (WireWord{0x10, 0x33, 0x33, 0x33}));
  EXPECT_THROW(encodePassword("-1234567"), ConvertError);
}

TEST(ReadingEncoding, FourBcdGroupsLeastSignificantFirst) {
  struct Case {
    long long v;
    WireWord wire;
  };
  // The value is padded to eight digits before pairing: 1020304 becomes 01 02 03 04 and goes out
  // as 04 03 02 01.
  for (const Case& c : {Case{12345678, {0x78, 0x56, 0x34, 0x12}}, Case{5, {0x05, 0x00, 0x00, 0x00}},
                        Case{99999999, {0x99, 0x99, 0x99, 0x99}}, Case{0, {0x00, 0x00, 0x00, 0x00}},
                        Case{1020304, {0x04, 0x03, 0x02, 0x01}}, Case{10000000, {0x00, 0x00, 0x00, 0x10}}}) {
    EXPECT_EQ(encodeReading(c.v), c.wire) << c.v;
  }
}

TEST(ReadingEncoding, NegativeOrTooLargeIsAConversionError) {
  // Four BCD bytes hold eight digits, so 99999999 is the largest reading and 100000000 the first
  // one refused.
  for (long long v : {-1LL, -5LL, -1000000LL, -99999999LL, 100000000LL, 2147483647LL}) {
    EXPECT_THROW(encodeReading(v), ConvertError) << v;
  }
}

TEST(DecimalInteger, SignAndDigitsWithinThirtyTwoBits) {
  EXPECT_EQ(parseDecimalInteger("0"), 0);
  EXPECT_EQ(parseDecimalInteger("00000001"), 1);
  EXPECT_EQ(parseDecimalInteger("-5"), -5);
  EXPECT_EQ(parseDecimalInteger("+7"), 7);
  EXPECT_EQ(parseDecimalInteger("2147483647"), 2147483647LL);
  EXPECT_EQ(parseDecimalInteger("-2147483648"), -2147483648LL);
  // Bad text yields nullopt, not an exception. "FFFFFFFF" is a valid address but no decimal
  // number, and the 26-digit text would overflow even 64 bits.
  for (const char* bad : {"", "-", "+", "12a", "1234567A", " 1", "1 ", "1.5", "FFFFFFFF", "2147483648",
                          "-2147483649", "99999999999999999999999999"}) {
    EXPECT_EQ(parseDecimalInteger(bad), std::nullopt) << bad;
  }
}

// The code fills the low bits and the flags add 10H, 20H and 40H in argument order: 3 + 10H + 20H
// + 40H = 73H. Setting one flag at a time exposes swapped arguments.
TEST(HardwareByte, BaudCodeLengthValveAndInterfaceBits) {
  EXPECT_EQ(hardwareByte(3, true, true, true), 0x73);
  EXPECT_EQ(hardwareByte(1, false, false, false), 0x01);
  EXPECT_EQ(hardwareByte(0, true, false, false), 0x10);
  EXPECT_EQ(hardwareByte(0, false, true, false), 0x20);
  EXPECT_EQ(hardwareByte(2, false, false, true), 0x42);
}
